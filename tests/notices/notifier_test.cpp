/*
 * Checks when Windows is taken to accept notifications, and what becomes of the card that follows.
 * A fake probe supplies the registry switches and the user state and records which values were
 * read, so the decision is tested without a real registry. The permission tests hand it to
 * _windows_accepte_notifications; the card test hands it to _quenza_notifier and looks at the
 * result through QuenzaNotification::actuelle(). That current card is static state, so the card
 * test ends by clicking it away.
 */
#include "notices/notifier.h"

#include "notices/notification_card.h"

#include <QCoreApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <map>

using namespace quenza::notices;

namespace {

constexpr const char* TOAST = "ToastEnabled";
constexpr const char* NOC = "NOC_GLOBAL_SETTING_TOASTS_ENABLED";

// A Windows as the test describes it.
class FakeSonde final : public SondeNotifications {
public:
    bool registre = true;
    std::map<std::string, ValeurInterrupteur> valeurs;  // by value name
    std::optional<int> etat;
    // Mutable because lire() is const yet has to record each name asked for. A name is logged
    // before the lookup, so a read of a missing value shows too.
    mutable std::vector<std::string> lus;

    bool registre_present() const override { return registre; }
    std::optional<ValeurInterrupteur> lire(std::string_view, std::string_view nom) const override {
        lus.emplace_back(nom);
        auto it = valeurs.find(std::string(nom));
        if (it == valeurs.end()) return std::nullopt;
        return it->second;
    }
    std::optional<int> etat_utilisateur() const override { return etat; }
};

TEST(NotificationPermission, SwitchesThenTheUserState) {
    using V = ValeurInterrupteur;
    // A zero in either switch refuses whatever the state says: global_off_toast_missing has state
    // 7, accepted on its own, and still expects false. A state that could not be queried counts as
    // yes, unless a zero was found first.
    struct Row {
        const char* name;
        std::map<std::string, V> valeurs;
        std::optional<int> etat;
        bool accepte;
    } rows[] = {
        {"toast_off_wins", {{TOAST, V{std::int64_t{0}}}, {NOC, V{std::int64_t{1}}}}, 5, false},
        {"toast_off_as_text", {{TOAST, V{std::string(" 0 ")}}}, 5, false},
        {"global_off", {{TOAST, V{std::int64_t{1}}}, {NOC, V{std::int64_t{0}}}}, 5, false},
        {"global_off_toast_missing", {{NOC, V{std::int64_t{0}}}}, 7, false},
        {"toast_not_a_number_skips_global", {{TOAST, V{std::string("oui")}}, {NOC, V{std::int64_t{0}}}}, 5, true},
        {"both_on_state_5", {{TOAST, V{std::int64_t{1}}}, {NOC, V{std::int64_t{1}}}}, 5, true},
        {"state_7_store_app", {}, 7, true},
        {"state_1_locked", {}, 1, false},
        {"state_2_busy", {}, 2, false},
        {"state_3_d3d", {}, 3, false},
        {"state_4_presentation", {}, 4, false},
        {"state_6_quiet_time", {}, 6, false},
        {"query_failed", {}, std::nullopt, true},
        {"query_failed_after_a_zero", {{TOAST, V{std::int64_t{0}}}}, std::nullopt, false},
    };
    for (const auto& r : rows) {
        FakeSonde s;
        s.valeurs = r.valeurs;
        s.etat = r.etat;
        EXPECT_EQ(_windows_accepte_notifications(s), r.accepte) << r.name;
    }
    FakeSonde s;
    s.valeurs = {{TOAST, V{std::string("oui")}}};
    s.etat = 5;
    _windows_accepte_notifications(s);
    EXPECT_EQ(s.lus, std::vector<std::string>{TOAST}) << "a value that is no number ends the switch reading";
}

TEST(NotificationPermission, WithoutRegistryTheStateDecidesAndThisSystemSaysYes) {
    FakeSonde s;
    s.registre = false;
    // This zero would refuse if it were read. The refusal below has to come from state 2 instead,
    // which the empty list of reads confirms.
    s.valeurs = {{TOAST, ValeurInterrupteur{std::int64_t{0}}}};
    s.etat = 2;
    EXPECT_FALSE(_windows_accepte_notifications(s));
    EXPECT_TRUE(s.lus.empty());
    EXPECT_TRUE(_windows_accepte_notifications()) << "no registry and no shell here: notifications count as allowed";
}

TEST(Notifier, ShowsACardWhoseClickRunsTheActionOrDropsIt) {
    FakeSonde presentation;
    presentation.etat = 4;
    int ouvertures = 0;
    _quenza_notifier("Titre", "Texte", [&] { ++ouvertures; }, presentation);
    EXPECT_EQ(QuenzaNotification::actuelle(), nullptr) << "refused: no card, nothing kept";

    FakeSonde libre;
    libre.etat = 5;
    _quenza_notifier("Mise à jour de QUENZA", "La version 1.4.0 est disponible.", [&] { ++ouvertures; }, libre);
    QuenzaNotification* c = QuenzaNotification::actuelle();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->titre(), QString::fromUtf8("Mise à jour de QUENZA"));
    EXPECT_EQ(c->texte(), QString::fromUtf8("La version 1.4.0 est disponible."));
    // Only a press is sent, with no release: the card acts on the press itself.
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(c, &e);
    EXPECT_EQ(ouvertures, 1);
    EXPECT_EQ(QuenzaNotification::actuelle(), nullptr);
    // No event loop runs here, so pending deleteLater() requests are carried out by hand before
    // the test ends.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
