/*
 * Checks what the program learns about its machine: boot time, drive kind, memory, and the summary
 * of a sorting operation. Most cases fill an OsFake with a fixed answer, install it through a
 * ScopedOsFake and call the probe while that object is alive. Cases without a fake question the
 * real system, so they assert only bounds or properties that do not depend on the machine. The
 * operation tests build a configuration and look at the resulting context and its JSON form.
 */
#include "services/system_probes.h"

#include "platform/os.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace quenza::services {
namespace {

namespace fs = std::filesystem;

// The start is floored to a multiple of 60: 1,700,000,059.75 loses 19.75 s and gives
// 1,700,000,040. For -30.5 the result is -60, where truncation toward zero would give 0.
TEST(DemarrageWindows, RoundedDownToTheMinuteOrNone) {
    struct Cas {
        const char* nom;
        std::optional<double> depart;
        std::optional<std::int64_t> attendu;
    } cas[] = {
        {"inside_a_minute", 1'700'000'059.75, 1'700'000'040},
        {"on_a_minute", 1'700'000'040.0, 1'700'000'040},
        {"before_1970_floors_down", -30.5, -60},
        {"system_cannot_tell", std::nullopt, std::nullopt},
    };
    for (const auto& c : cas) {
        platform::OsFake fake;
        fake.boot_time = [d = c.depart] { return d; };
        // Lives for one pass of the loop, so each case sees its own answer.
        platform::ScopedOsFake scoped(fake);
        EXPECT_EQ(_demarrage_windows(), c.attendu) << c.nom;
    }
}

TEST(DemarrageWindows, RealMachineGivesAStartInThePast) {
    const auto boot = _demarrage_windows();
    ASSERT_TRUE(boot.has_value());
    EXPECT_EQ(*boot % 60, 0);
    EXPECT_GT(*boot, 0);
    // Holds without a margin because rounding goes down, never past the present.
    EXPECT_LE(*boot, static_cast<std::int64_t>(std::time(nullptr)));
}

// In the first two rows the fake says Fixed, yet the labels are "" and "réseau": an empty path and
// a leading double backslash are settled from the text alone.
TEST(TypeDisque, LabelOfEachDriveKind) {
    struct Cas {
        const char* nom;
        std::string chemin;
        std::optional<platform::DriveType> type;
        std::string attendu;
    } cas[] = {
        {"no_path", "", platform::DriveType::Fixed, ""},
        {"network_share_without_asking", "\\\\serveur\\partage", platform::DriveType::Fixed, "réseau"},
        {"removable", "/media/usb", platform::DriveType::Removable, "amovible"},
        {"fixed", "/home/x", platform::DriveType::Fixed, "fixe"},
        {"network", "/mnt/nas", platform::DriveType::Network, "réseau"},
        {"cdrom", "/media/cd", platform::DriveType::CdRom, "CD/DVD"},
        {"ramdisk", "/dev/shm/x", platform::DriveType::RamDisk, "RAM"},
        {"unknown", "/x", platform::DriveType::Unknown, "inconnu"},
    };
    for (const auto& c : cas) {
        platform::OsFake fake;
        // Ignores the path, so the label can only come from the row's drive type or from the
        // path's own form.
        fake.drive_type = [t = c.type](const fs::path&) { return t; };
        platform::ScopedOsFake scoped(fake);
        EXPECT_EQ(_type_disque(c.chemin), c.attendu) << c.nom;
    }
}

TEST(MemoireMo, WholeMebibytesOrNone) {
    {
        platform::OsFake fake;
        // The total is one byte short of 9 MiB and must give 8, which shows that the division
        // drops the remainder instead of rounding.
        fake.memory = [] {
            return std::optional<platform::MemoryStatus>(
                platform::MemoryStatus{8ull * 1'048'576 + 1'048'575, 3ull * 1'048'576, 62});
        };
        platform::ScopedOsFake scoped(fake);
        const MemoireMo m = _memoire_mo();
        EXPECT_EQ(m.total, 8);
        EXPECT_EQ(m.libre, 3);
    }
    {
        platform::OsFake fake;
        // When the system gives no answer both fields stay empty, so unknown is not confused with
        // zero.
        fake.memory = [] { return std::optional<platform::MemoryStatus>(); };
        platform::ScopedOsFake scoped(fake);
        const MemoireMo m = _memoire_mo();
        EXPECT_FALSE(m.total.has_value());
        EXPECT_FALSE(m.libre.has_value());
    }
    // Both fakes are out of scope here, so this asks the real machine.
    const MemoireMo reelle = _memoire_mo();
    ASSERT_TRUE(reelle.total.has_value());
    EXPECT_GT(*reelle.total, 0);
}

TEST(InfosOperation, RecordOfTheSnapshotHoldsNoPath) {
    test::TempDir tmp;
    fs::create_directories(tmp / "OneDrive - Cabinet" / "Bureau");
    fs::create_directories(tmp / "Rangement");
    sorting::OperationConfig c;
    c.source = (tmp / "OneDrive - Cabinet" / "Bureau").string();
    c.destination = (tmp / "Rangement").string();
    c.is_move = true;
    const OperationContext ctx = _boite_noire_infos_operation(c);
    EXPECT_TRUE(ctx.source_onedrive);
    EXPECT_FALSE(ctx.dest_racine);
    EXPECT_EQ(ctx.mode, "move");
    EXPECT_NE(ctx.source_disque, "");
    EXPECT_NE(ctx.dest_disque, "inconnu");
    const Json j = ctx.to_json();
    std::vector<std::string> cles;
    for (auto it = j.begin(); it != j.end(); ++it) cles.push_back(it.key());
    // The keys are compared in iteration order, so Json has to keep insertion order; sorted keys
    // would start with dest_disque. A new member must be added here too, which is the moment to
    // check that it reveals no path.
    EXPECT_EQ(cles, (std::vector<std::string>{"source_disque", "dest_disque", "dest_racine", "source_onedrive", "mode"}));
    EXPECT_EQ(j.dump().find(tmp.path().string()), std::string::npos);

    c.is_move = false;
    // The match ignores case and looks for "onedrive" anywhere in a name, so "onedrivex" counts
    // while "one drive", with its space, does not.
    c.source = "/srv/onedrivex";
    EXPECT_EQ(_boite_noire_infos_operation(c).mode, "copy");
    EXPECT_TRUE(_boite_noire_infos_operation(c).source_onedrive);
    c.source = "/srv/ONEDRIVE/a";
    EXPECT_TRUE(_boite_noire_infos_operation(c).source_onedrive);
    c.source = "/srv/one drive";
    EXPECT_FALSE(_boite_noire_infos_operation(c).source_onedrive);
}

TEST(InfosOperation, DestinationAtTheRootOfItsVolume) {
    sorting::OperationConfig c;
    c.source = "/tmp";
    c.destination = "/";
    EXPECT_TRUE(_boite_noire_infos_operation(c).dest_racine);
    c.destination = "/usr/share";
    EXPECT_FALSE(_boite_noire_infos_operation(c).dest_racine);
    // An empty destination is not a root, and its disk label is empty rather than "inconnu".
    c.destination = "";
    EXPECT_FALSE(_boite_noire_infos_operation(c).dest_racine);
    EXPECT_EQ(_boite_noire_infos_operation(c).dest_disque, "");
}

}  // namespace
}  // namespace quenza::services
