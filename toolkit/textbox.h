#pragma once

// The multi-line text pane: a frameless Qt plain-text editor covering the
// widget, its whole look from one style sheet rebuilt on every mode and
// scale change. The text calls work on the whole text: insert appends at
// the end, get returns everything, delete_ clears everything (whatever the
// arguments; there is no partial delete).

#include "toolkit/widget.h"

#include <QPlainTextEdit>
#include <QPointer>

#include <string>

namespace quenza::toolkit {

// The slim scroll bars of the toolkit for the current mode and factor.
std::string _scrollbar_qss();

class PlainTextEdit : public QPlainTextEdit {
public:
    explicit PlainTextEdit(QWidget* parent = nullptr);

protected:
    void contextMenuEvent(QContextMenuEvent* e) override;
};

class KitTextbox : public W {
public:
    static const WidgetClass& klass();

    // width, height: design pixels, 200 x 200 when none.
    explicit KitTextbox(const std::shared_ptr<W>& master, const Value& width = Value(), const Value& height = Value(),
                        const Options& options = {});
    KitTextbox(const std::shared_ptr<W>& master, const Options& options)
        : KitTextbox(master, Value(), Value(), options) {}

    // index and tags are ignored: the text goes to the end, also while the
    // box is read-only.
    void insert(const Value& index, const Value& text, const List& tags = {});
    std::string get(const List& ignored = {}) const;
    void delete_(const List& ignored = {});

    void _refresh_style() override;
    void _on_opt(const std::string& key, const Value& value) override;
    void resizeEvent(QResizeEvent* e) override;

    QPointer<PlainTextEdit> _te;
};

}  // namespace quenza::toolkit
