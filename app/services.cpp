/*
 * Shows alerts as plain Qt message boxes and returns a handle to each. The box deletes itself on
 * closing, so the handle only watches it and may safely outlive it.
 */
#include "app/services.h"

#include "toolkit/callbacks.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace quenza::app {

namespace {

class MessageBoxHandle final : public AlertHandle {
public:
    explicit MessageBoxHandle(QMessageBox* box) : box_(box) {}

    // The QPointer turns null once Qt deletes the box, so a late call answers false instead of
    // touching freed memory.
    bool winfo_exists() const override { return box_ && box_->isVisible(); }
    void lift_and_focus() override {
        if (box_) {
            box_->raise();
            box_->activateWindow();
        }
    }

private:
    QPointer<QMessageBox> box_;
};

QMessageBox::Icon icon_for(const std::string& kind) {
    if (kind == "error") {
        return QMessageBox::Critical;
    }
    if (kind == "info" || kind == "success") {
        return QMessageBox::Information;
    }
    // An unknown kind falls back to the warning icon.
    return QMessageBox::Warning;
}

}  // namespace

std::shared_ptr<AlertHandle> MessageBoxAlerts::alerte(const std::string& titre, const std::string& message,
                                                      const std::string& kind, const std::string& action_text,
                                                      std::function<void()> action) {
    auto* box = new QMessageBox(icon_for(kind), QString::fromStdString(titre), QString::fromStdString(message),
                                QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(true);
    // With an action button beside OK, Qt can't pick an escape button by itself; naming OK keeps
    // Escape and the title-bar close working.
    box->setEscapeButton(QMessageBox::Ok);
    if (action) {
        QPushButton* bouton = box->addButton(QString::fromStdString(action_text), QMessageBox::ActionRole);
        QPointer<QAbstractButton> garde(bouton);
        // `finished` comes once the box is closed: the action runs after.
        QObject::connect(box, &QMessageBox::finished, box, [box, garde, action] {
            // Closing by OK or Escape also emits finished, so the clicked button is compared and
            // the action runs only for its own button.
            if (garde && box->clickedButton() == garde) {
                toolkit::call_guarded(action);
            }
        });
    }
    // show() returns at once, so the caller gets its handle while the alert is still open.
    box->show();
    return std::make_shared<MessageBoxHandle>(box);
}

}  // namespace quenza::app
