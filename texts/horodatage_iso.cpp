/*
 * Reads a written time stamp into date, time, fraction and an offset flag, and turns it into a
 * day-first text for display. One regular expression checks the shape and splits the parts, then
 * QDate and QTime reject values that no calendar or clock has. Failure is an empty optional, which
 * the display function answers by giving back its input. An offset is checked and flagged but
 * never applied, so "14:30+02:00" stays 14:30.
 */
#include "texts/horodatage_iso.h"

#include <QRegularExpression>
#include <QString>

namespace quenza::texts {

std::optional<HorodatageIso> lire_horodatage(std::string_view iso) {
    // Compiled once and shared by later calls. Groups 1 to 3 are the date, 4 and 5 the hour and
    // minute, 6 the seconds, 7 the fraction digits and 8 the zone; the code below relies on these
    // numbers, so a new capturing group would shift them.
    static const QRegularExpression re(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:\.(\d+))?)?)?(Z|[+-]\d{2}:?\d{2})?$)"));
    // The size is passed because a string_view need not end in a null character.
    const QString s = QString::fromUtf8(iso.data(), static_cast<qsizetype>(iso.size()));
    // \d in Qt matches other scripts' digits: keep to ASCII ones.
    for (QChar ch : s) {
        if (ch.unicode() > 0x7F) {
            return std::nullopt;
        }
    }
    const QRegularExpressionMatch m = re.match(s);
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    HorodatageIso h;
    h.date = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // The pattern only counts digits, so the calendar check happens here: "2023-02-29" matches but
    // is refused, as 2023 is not a leap year.
    if (!h.date.isValid()) {
        return std::nullopt;
    }
    h.heure = QTime(0, 0);
    // An optional group that took no part has length 0, so a date alone keeps the midnight set
    // just above.
    if (m.capturedLength(4) > 0) {
        h.heure = QTime(m.captured(4).toInt(), m.captured(5).toInt(),
                        m.capturedLength(6) > 0 ? m.captured(6).toInt() : 0);
        // Hour 24 and second 60 match the pattern but are not valid in QTime, so such stamps are
        // refused.
        if (!h.heure.isValid()) {
            return std::nullopt;
        }
        // Kept apart from the time because QTime goes no finer than milliseconds: ".25" gives
        // 0.25.
        if (m.capturedLength(7) > 0) {
            h.fraction = ("0." + m.captured(7)).toDouble();
        }
    }
    if (m.capturedLength(8) > 0) {
        h.avec_decalage = true;
        const QString d = m.captured(8);
        if (d != "Z") {
            // Dropping the colon brings both spellings to one layout, so "+02:30" and "+0230" both
            // yield hours 02 at position 1 and minutes 30 at position 3. Only the range is
            // checked; the offset value itself is not kept.
            const QString chiffres = QString(d).remove(':');
            if (chiffres.mid(1, 2).toInt() > 23 || chiffres.mid(3, 2).toInt() > 59) {
                return std::nullopt;
            }
        }
    }
    return h;
}

std::string _ent_date_lisible(std::string_view iso) {
    const std::optional<HorodatageIso> h = lire_horodatage(iso);
    if (!h) {
        return std::string(iso);
    }
    // For example, "2024-03-05T14:07:59Z" becomes "05/03/2024 14:07".
    return (h->date.toString("dd/MM/yyyy") + " " + h->heure.toString("HH:mm")).toStdString();
}

}  // namespace quenza::texts
