/*
 * Exposes the toolkit's controls to Qt's accessibility layer. Factory picks the interface for each
 * widget: a ControlInterface for an MControl or for the inner widget that takes its focus, a
 * DialogInterface for a plain QWidget window, and nothing otherwise. ControlInterface decides the
 * shared parts (name from title, tooltip or caption, focus states, the set-focus action) and asks
 * the control's A11y* methods for the rest; item controls get ItemInterface children, registered
 * with Qt when first asked for and deleted with their ControlInterface, and edit fields get a
 * LineEditText. Presses that assistive technology asks for are queued through ClickLater. The a11y
 * functions send change events only while accessibility is active.
 */
#include "ui/toolkit/Accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPointer>
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "ui/toolkit/MControl.h"
#include "ui/toolkit/MDialog.h"
#include "ui/toolkit/Theme.h"

// Each control answers for itself through AccessibleControl; what follows is what every
// control shares and the translation into Qt's interfaces.
namespace DUI {

namespace {

using CaptionPart = AccessibleControl::CaptionPart;

// fromStdString reads the bytes as UTF-8.
QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// The widget that takes the focus for a control: its inner editor or box, or itself.
QWidget* FocusTarget(const MControl* control) {
    QWidget* proxy = control->focusProxy();
    // The cast only lets the control itself come back as a QWidget* when it has no focus proxy.
    return proxy ? proxy : const_cast<MControl*>(control);
}

// The text captioning a control: the MText created just before it in the same container
// (pictures and areas between them do not count), placed left of or above it.
QString CaptionOf(const MControl* control) {
    const MDialog* owner = control->GetOwner();
    // Without an owning dialog there is no order of controls to look back through, so there is no
    // caption.
    if (!owner)
        return {};
    const std::vector<MControl*> controls = owner->GetControls();
    std::size_t index = 0;
    while (index < controls.size() && controls[index] != control)
        ++index;
    const QRect own = control->GetRect();
    // `index-- > 0` tests before it decrements, so the walk visits index-1 down to 0 and stops at
    // once when the control is first.
    while (index-- > 0) {
        const MControl* before = controls[index];
        // Controls in other containers are passed over without ending the search.
        if (before->parentWidget() != control->parentWidget())
            continue;
        const CaptionPart part = before->A11yCaptionPart();
        if (part == CaptionPart::Layout)
            continue;
        // The first earlier control that is neither layout nor caption ends the search, so a
        // control separated from its text by another control gets no caption; an empty caption
        // gives none either.
        if (part != CaptionPart::Caption || before->GetTitle().empty())
            return {};
        const QRect label = before->GetRect();
        // Two pixels of overlap are allowed: a label whose bottom is 102 still counts as above a
        // control whose top is 100.
        const bool above = label.bottom() <= own.top() + 2;
        // Left of the control also needs the label to overlap it vertically, so a label in an
        // earlier row to the left does not caption it.
        const bool left =
            label.right() <= own.left() + 2 && label.top() < own.bottom() && label.bottom() > own.top();
        // Only the nearest caption is considered; one placed right of or below the control names
        // nothing.
        return above || left ? Q(before->GetTitle()) : QString();
    }
    return {};
}

// Runs a click an assistive technology asked for from the event loop, as a real click
// arrives: the request returns first, so a click that opens a modal dialog (the profile
// list over its button) does not hold the caller's call until that dialog ends. Nothing
// happens when the control is gone by then.
template <typename Act>
void ClickLater(MControl* control, Act act) {
    // The queued call runs on the control's event loop; the QPointer is null by then if the
    // control was destroyed.
    QMetaObject::invokeMethod(
        control,
        [target = QPointer<MControl>(control), act] {
            if (target)
                act(target.data());
        },
        Qt::QueuedConnection);
}

// ---- One item of an item control ----

class ItemInterface : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // An item is only a control and an index; everything it reports is asked of the control at
    // query time.
    ItemInterface(MControl* control, int index) : control_(control), index_(index) {}

    // Every query checks this, so an item becomes invalid when its control is gone or the item
    // count drops to its index or below.
    bool isValid() const override { return control_ && index_ < control_->A11yItemCount(); }
    // Items are not QObjects; events about them name the control and set the child index instead.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        QAccessibleInterface* owner = parent();
        return owner ? owner->window() : nullptr;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(control_); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text t) const override {
        if (!isValid())
            return {};
        if (t == QAccessible::Name)
            return control_->A11yItemName(index_);
        if (t == QAccessible::Description)
            return control_->A11yItemDescription(index_);
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        if (!isValid())
            return {};
        const QRect local = LocalRect();
        // An item with no area (not laid out) reports no rectangle rather than a point.
        if (local.isEmpty())
            return {};
        // The item's rectangle is local to the control and is moved to screen coordinates.
        return QRect(control_->mapToGlobal(local.topLeft()), local.size());
    }

    QAccessible::Role role() const override {
        return control_ ? control_->A11yItemRole() : QAccessible::ListItem;
    }

    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        // Only the control's current item is selected, and it is focused only while the control's
        // focus widget has the focus.
        const bool current = control_->A11yCurrentItem() == index_;
        state.selectable = true;
        state.selected = current;
        state.focusable = FocusTarget(control_)->focusPolicy() != Qt::NoFocus;
        state.focused = current && FocusTarget(control_)->hasFocus();
        state.disabled = !control_->isEnabled();
        state.invisible = !control_->isVisible() || control_->A11yItemHidden(index_);
        // The entries of a collapsed control (a closed combo box list) are out of sight.
        QAccessible::State owner;
        control_->A11yAddState(owner);
        // An expandable owner hides all items while collapsed; otherwise an item is offscreen when
        // it lies outside the control's area, as a scrolled-away row does.
        state.offscreen = owner.expandable ? !owner.expanded : !control_->rect().intersects(LocalRect());
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    QStringList actionNames() const override {
        // A disabled control offers no item actions, which also makes doAction refuse every name.
        if (!isValid() || !control_->isEnabled())
            return {};
        QStringList names{pressAction()};
        if (control_->A11yItemHasMenu())
            names << showMenuAction();
        return names;
    }
    // Both run as a click: later, and only while the control is enabled.
    void doAction(const QString& name) override {
        // The name is checked again here, so a request for a disabled control or a vanished item
        // does nothing.
        if (!actionNames().contains(name))
            return;
        // The index is copied so the queued call does not hold this interface, which the control's
        // interface may delete before the call runs.
        const int index = index_;
        if (name == pressAction()) {
            ClickLater(control_, [index](MControl* control) {
                // Enabled is checked again when the click runs, because the control may have been
                // disabled in between.
                if (control->isEnabled())
                    control->A11yChooseItem(index);
            });
        }
        if (name == showMenuAction()) {
            ClickLater(control_, [index](MControl* control) {
                if (control->isEnabled())
                    control->A11yPressItemMenu(index);
            });
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // toAlignedRect rounds outward to the smallest integer rectangle covering the item's
    // fractional one.
    QRect LocalRect() const { return control_->A11yItemRect(index_).toAlignedRect(); }

    QPointer<MControl> control_;
    int index_;
};

// ---- The text of an edit, read and changed through its line edit ----

class LineEditText : public QAccessibleTextInterface, public QAccessibleEditableTextInterface {
public:
    explicit LineEditText(QLineEdit* editor) : editor_(editor) {}

    // Both offsets are zeroed first so the caller always gets defined values; a line edit has at
    // most one selection, index 0.
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        if (selectionIndex != 0 || !editor_->hasSelectedText())
            return;
        *startOffset = editor_->selectionStart();
        *endOffset = *startOffset + editor_->selectionLength();
    }
    int selectionCount() const override { return editor_->hasSelectedText() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override {
        // Offsets become start and length: adding (2, 5) selects three characters from 2.
        editor_->setSelection(startOffset, endOffset - startOffset);
    }
    void removeSelection(int selectionIndex) override {
        if (selectionIndex == 0)
            editor_->deselect();
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override {
        if (selectionIndex == 0)
            editor_->setSelection(startOffset, endOffset - startOffset);
    }
    int cursorPosition() const override { return editor_->cursorPosition(); }
    void setCursorPosition(int position) override { editor_->setCursorPosition(position); }
    QString text(int startOffset, int endOffset) const override {
        // mid takes a length, so text(1, 4) returns three characters starting at 1.
        return editor_->text().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(editor_->text().size()); }
    QRect characterRect(int offset) const override {
        const QString shown = editor_->displayText();
        if (offset < 0 || offset >= shown.size())
            return {};
        const QFontMetrics metrics(editor_->font());
        const QMargins margins = editor_->textMargins();
        // x is the left text margin plus the width of the shown text before the offset; y centres
        // one line in the editor, e.g. height 30 and font height 16 give a top of 7.
        const int x = margins.left() + metrics.horizontalAdvance(shown.left(offset));
        const QRect local(x, (editor_->height() - metrics.height()) / 2,
                          metrics.horizontalAdvance(shown.at(offset)), metrics.height());
        return QRect(editor_->mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        return editor_->cursorPositionAt(editor_->mapFromGlobal(point));
    }
    // Moving the cursor to the end of the range makes the line edit scroll it into view.
    void scrollToSubstring(int, int endIndex) override { editor_->setCursorPosition(endIndex); }
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = offset;
        return {};
    }

    // Changes go through the editor as typing does, so the dialog hears of them (26).
    void deleteText(int startOffset, int endOffset) override { replaceText(startOffset, endOffset, {}); }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    // Every change is a selection replaced by insert, so deleting inserts an empty text; a
    // read-only or disabled editor takes no change.
    void replaceText(int startOffset, int endOffset, const QString& text) override {
        if (editor_->isReadOnly() || !editor_->isEnabled())
            return;
        // replaceText(2, 5, "ab") selects three characters from 2 and types "ab" over them.
        editor_->setSelection(startOffset, endOffset - startOffset);
        editor_->insert(text);
    }

    const QLineEdit* Editor() const { return editor_; }

private:
    QLineEdit* editor_;
};

// ---- A control ----

// The interface of an MControl. It also serves the inner widget that takes the focus for a
// control (the line edit of MEdit, the box of MComboBox; `widget` then is the inner one):
// that one answers as its control does and has no children of its own, so a listener that
// follows the focus reads the control.
class ControlInterface : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    // `widget` is the control itself or its inner focus widget; control_ is always the MControl
    // the answers come from.
    ControlInterface(MControl* control, QWidget* widget) : QAccessibleWidget(widget), control_(control) {}
    // Item interfaces were registered with Qt, so they are deleted here by id; a 0 slot was never
    // made.
    ~ControlInterface() override {
        for (QAccessible::Id id : items_) {
            if (id)
                QAccessible::deleteAccessibleInterface(id);
        }
    }
    ControlInterface(const ControlInterface&) = delete;
    ControlInterface& operator=(const ControlInterface&) = delete;

    bool isValid() const override { return QAccessibleWidget::isValid() && control_; }

    QAccessible::Role role() const override { return control_ ? control_->A11yRole() : QAccessible::NoRole; }

    QString text(QAccessible::Text t) const override {
        if (!control_)
            return {};
        // The title names the control only for kinds that say so; others leave it to the tooltip
        // or caption.
        QString title = control_->A11yTitleIsName() ? Q(control_->GetTitle()) : QString();
        QString tip = control_->toolTip();
        switch (t) {
            case QAccessible::Name:
                if (!title.isEmpty())
                    return title;
                if (!tip.isEmpty())
                    return tip;
                // Only controls that mark themselves as captioned look for a caption text before
                // them.
                return control_->A11yCaptionPart() == CaptionPart::Captioned ? CaptionOf(control_)
                                                                             : QString();
            case QAccessible::Description:
                // The tooltip describes only when the title is the name and the tooltip adds
                // something different.
                return !title.isEmpty() && tip != title ? tip : QString();
            case QAccessible::Value:
                return control_->A11yValue();
            default:
                return {};
        }
    }

    void setText(QAccessible::Text t, const QString& text) override {
        // Setting the value replaces the whole field text through the editor, as typing would.
        if (t == QAccessible::Value && TextField())
            text_->replaceText(0, text_->characterCount(), text);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        if (!control_)
            return state;
        const QWidget* target = FocusTarget(control_);
        // Focus is read from the focus widget because a control with a proxy never holds the focus
        // itself.
        state.focusable = target->focusPolicy() != Qt::NoFocus;
        state.focused = target->hasFocus();
        // The kind's own states are added last, after the shared ones.
        control_->A11yAddState(state);
        return state;
    }

    // ---- children: the items of item controls ----

    int childCount() const override {
        // The inner focus widget stands in for its control and has no children, so the tree does
        // not show them twice.
        if (Stand_in() || !control_)
            return 0;
        if (control_->A11yHasItems())
            return control_->A11yItemCount() + (ItemEditor() ? 1 : 0);
        // A control whose inner widget speaks for it hides its Qt children, which would otherwise
        // list that widget again.
        if (SpokenForByInnerWidget())
            return 0;
        return QAccessibleWidget::childCount();
    }

    QAccessibleInterface* child(int index) const override {
        if (Stand_in() || !control_ || index < 0)
            return nullptr;
        if (!control_->A11yHasItems())
            return SpokenForByInnerWidget() ? nullptr : QAccessibleWidget::child(index);
        if (index >= control_->A11yItemCount()) {
            QWidget* editor = ItemEditor();
            // Past the items only the single editor slot exists; any larger index has no child.
            return editor && index == control_->A11yItemCount()
                       ? QAccessible::queryAccessibleInterface(editor)
                       : nullptr;
        }
        const auto at = static_cast<std::size_t>(index);
        // Slots are grown with 0 on demand: asking first for child 3 leaves items_ as [0, 0, 0,
        // id].
        if (items_.size() <= at)
            items_.resize(at + 1, 0);
        // Each item interface is made once and reused by id, so listeners keep the same object for
        // the same index.
        if (!items_[at])
            items_[at] = QAccessible::registerAccessibleInterface(new ItemInterface(control_, index));
        return QAccessible::accessibleInterface(items_[at]);
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        if (Stand_in() || !control_ || !child)
            return -1;
        if (!control_->A11yHasItems())
            return SpokenForByInnerWidget() ? -1 : QAccessibleWidget::indexOfChild(child);
        QWidget* editor = ItemEditor();
        // The editor is matched by its widget, since the queried interface may be a fresh one for
        // it.
        if (editor && child->object() == editor)
            return control_->A11yItemCount();
        // Only items made so far can match; the min also covers a cache longer than the current
        // count after items went away.
        const int count = std::min(control_->A11yItemCount(), static_cast<int>(items_.size()));
        for (int index = 0; index < count; ++index) {
            const QAccessible::Id id = items_[static_cast<std::size_t>(index)];
            if (id && QAccessible::accessibleInterface(id) == child)
                return index;
        }
        return -1;
    }

    QAccessibleInterface* focusChild() const override {
        if (!control_ || Stand_in())
            return QAccessibleWidget::focusChild();
        if (control_->A11yHasItems()) {
            // A focused item editor takes precedence; otherwise the current item is the focus
            // child only while the control's focus widget has the focus.
            if (QWidget* editor = ItemEditor(); editor && editor->hasFocus())
                return QAccessible::queryAccessibleInterface(editor);
            const int current = control_->A11yCurrentItem();
            if (FocusTarget(control_)->hasFocus() && current >= 0)
                return child(current);
            // An item control with no current item or no focus reports no focused child.
            return nullptr;
        }
        return QAccessibleWidget::focusChild();
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        switch (type) {
            case QAccessible::ValueInterface:
                // Only numeric kinds expose the value interface.
                return Number() ? static_cast<QAccessibleValueInterface*>(this) : nullptr;
            case QAccessible::TextInterface:
                // The text interfaces exist only while the control has a line edit field.
                return TextField() ? static_cast<QAccessibleTextInterface*>(text_.get()) : nullptr;
            case QAccessible::EditableTextInterface:
                return TextField() ? static_cast<QAccessibleEditableTextInterface*>(text_.get()) : nullptr;
            default:
                return QAccessibleWidget::interface_cast(type);
        }
    }

    // ---- actions: what a click does ----

    QStringList actionNames() const override {
        QStringList names;
        if (!control_)
            return names;
        // The kind's actions are offered only while enabled; set-focus depends on the focus widget
        // alone.
        if (control_->isEnabled())
            names << control_->A11yActions();
        const QWidget* target = FocusTarget(control_);
        if (target->focusPolicy() != Qt::NoFocus && target->isEnabled())
            names << setFocusAction();
        return names;
    }

    void doAction(const QString& name) override {
        if (!control_ || !actionNames().contains(name))
            return;
        if (name == setFocusAction()) {
            // Setting the focus happens at once; press and toggle are queued like a real click,
            // and every other action runs at once.
            FocusTarget(control_)->setFocus(Qt::OtherFocusReason);
        } else if (name == pressAction() || name == toggleAction()) {
            ClickLater(control_.data(), [name](MControl* control) { control->A11yDoAction(name); });
        } else {
            control_->A11yDoAction(name);
        }
    }

    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    // ---- value: the number of a slider, progress bar or battery ----

    QVariant currentValue() const override {
        const auto number = Number();
        // A null QVariant marks a control without a number.
        return number ? QVariant(number->value) : QVariant();
    }
    // Moved from outside as the user moves it (a slider notifies 2); read-only numbers stay.
    void setCurrentValue(const QVariant& value) override {
        // A value arriving as a fraction is cut to an int by toInt.
        if (control_ && control_->isEnabled())
            control_->A11ySetNumber(value.toInt());
    }
    QVariant maximumValue() const override {
        const auto number = Number();
        return number ? QVariant(number->maximum) : QVariant();
    }
    QVariant minimumValue() const override {
        const auto number = Number();
        return number ? QVariant(number->minimum) : QVariant();
    }
    QVariant minimumStepSize() const override {
        const auto number = Number();
        // Without a number the step is 0 rather than null.
        return QVariant(number ? number->step : 0);
    }

private:
    // True when this interface serves the inner focus widget rather than the control.
    bool Stand_in() const { return widget() != control_.data(); }

    // The inner widget that takes the focus answers for the control, so it is no child.
    bool SpokenForByInnerWidget() const { return control_->focusProxy() != nullptr; }

    QWidget* ItemEditor() const { return control_ ? control_->A11yItemEditor() : nullptr; }

    std::optional<AccessibleControl::Number> Number() const {
        return control_ ? control_->A11yNumber() : std::nullopt;
    }

    // The text interfaces over the control's field, made when first asked.
    LineEditText* TextField() const {
        QLineEdit* field = control_ ? control_->A11yTextField() : nullptr;
        if (!field)
            return nullptr;
        // The text interface is made again when the control's field is a different line edit.
        if (!text_ || text_->Editor() != field)
            text_ = std::make_unique<LineEditText>(field);
        return text_.get();
    }

    QPointer<MControl> control_;
    // Mutable because the text interface and the item ids are made lazily inside const queries.
    mutable std::unique_ptr<LineEditText> text_;
    // Ids of the item interfaces made so far, by index (0: not made yet).
    mutable std::vector<QAccessible::Id> items_;
};

// The window of a dialog: a dialog when it belongs to another window, else a window.
class DialogInterface : public QAccessibleWidget {
public:
    // The role is fixed when the interface is made, from whether the window has a parent widget
    // then.
    explicit DialogInterface(QWidget* window)
        : QAccessibleWidget(window, window->parentWidget() ? QAccessible::Dialog : QAccessible::Window) {}
};

QAccessibleInterface* Factory(const QString& key, QObject* object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    // An MControl is matched first, so a control with a focus proxy keeps its own interface while
    // the proxy gets a second one.
    if (auto* control = dynamic_cast<MControl*>(widget))
        return new ControlInterface(control, control);
    // The inner widget that takes a control's focus (the editor of an MEdit, the box of an
    // MComboBox) answers for its control.
    auto* owner = dynamic_cast<MControl*>(widget->parentWidget());
    // Only the widget that is its parent control's focus proxy speaks for it; other children fall
    // through.
    if (owner && owner->focusProxy() == widget)
        return new ControlInterface(owner, widget);
    // A dialog's own window is a plain QWidget.
    if (widget->isWindow() && key == QLatin1String("QWidget") &&
        qstrcmp(widget->metaObject()->className(), "QWidget") == 0) {
        return new DialogInterface(widget);
    }
    return nullptr;
}

void Send(QAccessibleEvent& event) {
    QAccessible::updateAccessibility(&event);
}

}  // namespace

void InstallAccessibility() {
    // The initialiser of a function-local static runs once, so the factory is installed a single
    // time.
    static const bool installed = [] {
        QAccessible::installFactory(&Factory);
        return true;
    }();
    (void)installed;
}

namespace a11y {

void NameChanged(MControl* control) {
    // Without an active listener no event object is built, which keeps notices cheap.
    if (!QAccessible::isActive())
        return;
    // Both are sent because a new title or tooltip can change either the name or the description.
    QAccessibleEvent name(control, QAccessible::NameChanged);
    Send(name);
    QAccessibleEvent description(control, QAccessible::DescriptionChanged);
    Send(description);
}

void ValueChanged(MControl* control) {
    if (!QAccessible::isActive())
        return;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(control);
    // Numeric controls report their number; others report their value text, or an empty text when
    // no interface exists.
    QAccessibleValueChangeEvent event(control,
                                      iface && iface->valueInterface()
                                          ? iface->valueInterface()->currentValue()
                                          : QVariant(iface ? iface->text(QAccessible::Value) : QString()));
    Send(event);
}

void CheckedChanged(MControl* control) {
    if (!QAccessible::isActive())
        return;
    QAccessible::State changed;
    // Only the checked flag is set, telling listeners which state changed; they read its new value
    // from the interface.
    changed.checked = true;
    QAccessibleStateChangeEvent event(control, changed);
    Send(event);
}

void SelectionChanged(MControl* control, int previous, int current) {
    // An unchanged selection sends nothing.
    if (!QAccessible::isActive() || previous == current)
        return;
    // The removal is sent only for a previous index that is still a valid item.
    if (previous >= 0 && previous < control->A11yItemCount()) {
        QAccessibleEvent removed(control, QAccessible::SelectionRemove);
        removed.setChild(previous);
        Send(removed);
    }
    if (current < 0)
        return;
    QAccessibleEvent selected(control, QAccessible::Selection);
    selected.setChild(current);
    Send(selected);
    // The focus event follows the selection only while the control's focus widget has the focus.
    if (FocusTarget(control)->hasFocus()) {
        QAccessibleEvent focus(control, QAccessible::Focus);
        focus.setChild(current);
        Send(focus);
    }
}

void ItemChanged(MControl* control, int item) {
    if (!QAccessible::isActive() || item < 0)
        return;
    QAccessibleEvent name(control, QAccessible::NameChanged);
    name.setChild(item);
    Send(name);
    QAccessibleEvent description(control, QAccessible::DescriptionChanged);
    description.setChild(item);
    Send(description);
}

QString ColourName(uint32_t colorRef) {
    // QColor::name gives "#rrggbb"; upper-casing makes it "#RRGGBB".
    return theme::FromColorRef(colorRef).name().toUpper();
}

void ItemShownChanged(MControl* control, int item) {
    if (!QAccessible::isActive() || item < 0)
        return;
    QAccessible::State changed;
    // The invisible flag names the state that changed for that item; its new value is read from
    // the item's state.
    changed.invisible = true;
    QAccessibleStateChangeEvent event(control, changed);
    event.setChild(item);
    Send(event);
}

}  // namespace a11y

}  // namespace DUI
