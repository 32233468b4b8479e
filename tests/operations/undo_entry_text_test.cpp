/*
 * Checks that the text written directly from an undo entry has the same bytes as the one the JSON
 * library makes from the same entry. cases() supplies well-formed entries, each a changed copy of
 * base(), and every one is compared in three forms: compact object, journal line and list element.
 * ill_formed() supplies texts that are not UTF-8, for which both ways must refuse. A field added
 * to the entry's JSON has to be written the same way on both sides, or the comparison fails.
 */
#include "operations/undo_entry_text.h"

#include "operations/atomic_json.h"
#include "operations/undo_store.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using namespace quenza::operations;
using quenza::Json;

namespace {

// copie and operation_duplicate_count are left at their defaults, so that single cases can show
// what setting them changes.
UndoEntry base() {
    UndoEntry e;
    e.id = "0123456789abcdef0123456789abcdef";
    e.operation_id = "fedcba9876543210fedcba9876543210";
    e.operation_input_count = 12;
    e.operation_source_root = "/home/marie/Bureau";
    e.operation_destination_root = "/home/marie/Tri";
    e.source = "/home/marie/Bureau/photo.jpg";
    e.destination = "/home/marie/Tri/2024/05_Mai/Photos/photo.jpg";
    e.hash = std::string(64, 'c');
    e.size = 12345;
    e.mtime_ns = 1714000000123456789;
    e.timestamp = "2025-03-04T10:15:30.123456+00:00";
    e.status = UndoEntryStatus::Pending;
    return e;
}

struct Case {
    std::string name;
    UndoEntry entry;
};

std::vector<Case> cases() {
    std::vector<Case> out;
    // Each change works on a fresh base(), so nothing set by one case reaches the next.
    auto add = [&](std::string name, auto change) {
        UndoEntry e = base();
        change(e);
        out.push_back({name, e});
    };
    add("move", [](UndoEntry&) {});
    add("copy", [](UndoEntry& e) { e.copie = true; });
    add("no hash", [](UndoEntry& e) { e.hash.reset(); });
    add("moved aside, no mtime", [](UndoEntry& e) { e.mtime_ns.reset(); });
    add("committed with a duplicate count", [](UndoEntry& e) {
        e.status = UndoEntryStatus::Committed;
        e.operation_duplicate_count = 3;
    });
    add("undone", [](UndoEntry& e) { e.status = UndoEntryStatus::Undone; });
    add("extreme numbers", [](UndoEntry& e) {
        e.size = std::numeric_limits<std::int64_t>::max();
        // The smallest 64-bit number has no positive counterpart in the same type, so writing it
        // by negating first would overflow.
        e.mtime_ns = std::numeric_limits<std::int64_t>::min();
        e.operation_input_count = -1;
        e.operation_duplicate_count = 0;
    });
    add("empty texts", [](UndoEntry& e) {
        e.id.clear();
        // An empty hash is still a hash that is present, unlike the reset one in "no hash".
        e.hash = "";
        e.timestamp.clear();
    });
    // The journal line takes its id through entry_id_text while the entry inside is serialised
    // with its own id, so blanks show whether both places are written as the library path writes
    // them.
    add("id with blanks around it", [](UndoEntry& e) { e.id = " \t abc \n"; });
    add("accents and other scripts", [](UndoEntry& e) {
        e.source = "/home/marie/Été 2019/Février/文件 ✓ 😀.jpg";
        e.operation_source_root = "/home/marie/Été 2019";
    });
    add("quotes, backslashes and slashes", [](UndoEntry& e) { e.source = "/a/\"q\"/b\\c/d'e"; });
    add("every control character and DEL", [](UndoEntry& e) {
        std::string s = "/c/";
        for (int c = 1; c < 0x20; ++c) s.push_back(static_cast<char>(c));
        // JSON requires no escape for DEL, unlike the characters below 0x20, so a writer that
        // escapes it too would differ.
        s.push_back('\x7f');
        e.destination = s;
    });
    add("line and paragraph separators", [](UndoEntry& e) { e.source = "/x/\xE2\x80\xA8\xE2\x80\xA9\xEF\xBF\xBF"; });
    add("highest code point", [](UndoEntry& e) { e.source = "/x/\xF4\x8F\xBF\xBF"; });
    // Plain texts are passed over by blocks of 16 bytes and words of 8: a
    // byte to escape or to check at any place of a block or a word, and in
    // the tail after the last one.
    for (const std::string special : {"\x01", "\x1f", "\"", "\\", "\x7f", " ", "\xC3\xA9", "\xF0\x9F\x98\x80"}) {
        // 0 to 33 covers every place in two blocks of 16 and the start of a third. With 17, the
        // special byte is the second of the second block and of the third word; in the
        // destination, "/t/" shifts it to offset 20.
        for (std::size_t avant = 0; avant < 34; ++avant) {
            // Without the cast, a signed char would turn the byte 195 into -61 in the case name.
            add("byte " + std::to_string(static_cast<unsigned char>(special[0])) + " after " + std::to_string(avant),
                [&](UndoEntry& e) {
                    e.source = std::string(avant, 'a') + special + std::string(avant % 11, 'b');
                    e.destination = "/t/" + e.source;
                });
            // The same after a character that is not ASCII, which words
            // are passed over beyond too.
            add("byte " + std::to_string(static_cast<unsigned char>(special[0])) + " after é and " +
                    std::to_string(avant),
                [&](UndoEntry& e) {
                    // "/é" takes three bytes, so the special byte falls at offset avant + 3, and
                    // the closing quote asks for one more escape after the last plain run.
                    e.source = "/é" + std::string(avant, 'a') + special + "ü" + std::string(avant % 11, 'b') + "\"";
                    e.destination = "/Été/" + std::string(avant % 7, 'c') + special + "/" + e.source;
                });
        }
    }
    return out;
}

// Byte sequences the library refuses: the record cannot be saved.
std::vector<std::pair<const char*, std::string>> ill_formed() {
    // Some of these have the right shape but a forbidden value: C0 AF and E0 80 AF both spell the
    // slash 2F in too many bytes, and F4 90 80 80 would be U+110000, one past the last code point.
    // Checking lead and continuation bytes alone would let them through.
    return {{"lone continuation byte", "/x/\x80"},   {"overlong slash", "/x/\xC0\xAF"},
            {"overlong three bytes", "/x/\xE0\x80\xAF"}, {"surrogate", "/x/\xED\xA0\x80"},
            {"beyond U+10FFFF", "/x/\xF4\x90\x80\x80"}, {"F5 lead byte", "/x/\xF5\x80\x80\x80"},
            {"cut short", "/x/\xE2\x82"},              {"cut by another lead", "/x/\xE2\x28\xA1"},
            {"FF byte", "/x/\xFF"}};
}

// The reference line. The status s goes into the event, while the entry keeps its own, so a
// pending entry can be written in a committed event. The result of line() is used unchecked, which
// holds because cases() has well-formed texts only.
std::string library_line(const UndoEntry& e, UndoEntryStatus s) {
    JournalEvent ev;
    const Json j = e.to_json();
    ev.id = entry_id_text(j);
    ev.status = std::string(undo_entry_status_text(s));
    ev.entry = j;
    return *ev.line() + "\n";
}

}  // namespace

TEST(UndoEntryText, SameBytesAsTheJsonLibrary) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        std::string compact;
        ASSERT_TRUE(ajouter_entree_compacte(c.entry, compact));
        EXPECT_EQ(compact, c.entry.to_json().dump(-1, ' ', false, Json::error_handler_t::strict));
        for (const auto s : {UndoEntryStatus::Pending, UndoEntryStatus::Committed}) {
            const auto line = ligne_evenement(c.entry, s);
            ASSERT_TRUE(line);
            EXPECT_EQ(*line, library_line(c.entry, s));
        }
        // Both functions must append: starting from "x" shows a writer that replaces what the
        // buffer already holds.
        std::string mine = "x";
        std::string theirs = "x";
        ASSERT_TRUE(texte_element_entree(c.entry, mine));
        ASSERT_TRUE(texte_element_liste(c.entry.to_json(), theirs));
        EXPECT_EQ(mine, theirs);
    }
}

TEST(UndoEntryText, TextsThatAreNotUtf8AreRefusedAsTheLibraryRefusesThem) {
    std::vector<std::pair<std::string, std::string>> textes;
    for (const auto& [name, bytes] : ill_formed()) {
        textes.emplace_back(name, bytes);
    }
    // After plain bytes passed over by blocks and words, wherever it falls
    // in one.
    for (std::size_t avant = 0; avant < 34; ++avant) {
        textes.emplace_back("lone continuation byte after " + std::to_string(avant),
                            "/" + std::string(avant, 'a') + "\x80" + std::string(avant % 5, 'z'));
        textes.emplace_back("lone continuation byte after é and " + std::to_string(avant),
                            "/é" + std::string(avant, 'a') + "\x80" + std::string(avant % 5, 'z'));
        // The quote forces an escape before the plain run, and the text ends inside a three-byte
        // character, so the check must stop at the end of the text.
        textes.emplace_back("cut short after " + std::to_string(avant) + " and a quote",
                            "/\"" + std::string(avant, 'a') + "\xE2\x82");
    }
    for (const auto& [name, bytes] : textes) {
        SCOPED_TRACE(name);
        // One bad text in any of these three fields is enough to refuse the whole entry.
        for (int field = 0; field < 3; ++field) {
            UndoEntry e = base();
            (field == 0 ? e.source : field == 1 ? e.destination : e.operation_source_root) = bytes;
            std::string compact;
            EXPECT_FALSE(ajouter_entree_compacte(e, compact));
            EXPECT_FALSE(ligne_evenement(e, UndoEntryStatus::Pending));
            std::string element;
            EXPECT_FALSE(texte_element_entree(e, element));
            std::string theirs;
            EXPECT_FALSE(texte_element_liste(e.to_json(), theirs)) << "the library refuses it too";
        }
    }
}
