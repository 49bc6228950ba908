#include "ui/toolkit/Accessibility.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPointer>
#include <memory>
#include <vector>

#include "ui/toolkit/BasicControls.h"
#include "ui/toolkit/Buttons.h"
#include "ui/toolkit/ComboBoxes.h"
#include "ui/toolkit/DeviceControls.h"
#include "ui/toolkit/DpiControl.h"
#include "ui/toolkit/Edits.h"
#include "ui/toolkit/ItemLists.h"
#include "ui/toolkit/MDialog.h"
#include "ui/toolkit/Palette.h"
#include "ui/toolkit/Progress.h"
#include "ui/toolkit/RecordList.h"
#include "ui/toolkit/SelectorControls.h"
#include "ui/toolkit/Sliders.h"
#include "ui/toolkit/TabCtrl.h"
#include "ui/toolkit/Theme.h"

namespace DUI {

namespace {

// What a control is to a listener. Decided by the control's type on every question, so
// that an interface made while its control was still being built never keeps a wrong one.
enum class Kind {
    Text,
    Picture,
    Button,
    Link,
    Toggle,
    Radio,
    Check,
    Swatch,
    Edit,
    Combo,
    Palette,
    Group,
    Page,
    Tabs,
    Progress,
    Slider,
    Stages,
    Rates,
    Keys,
    List,
    Tiles,
    DeviceState,
    Battery,
    Other,
};

Kind KindOf(const MControl* control) {
    if (auto* button = dynamic_cast<const MButton*>(control)) {
        switch (button->GetLook()) {
            case MButton::Look::Link:
                return Kind::Link;
            case MButton::Look::Toggle:
                return Kind::Toggle;
            default:
                return Kind::Button;
        }
    }
    if (auto* radio = dynamic_cast<const CRadioButton*>(control))
        return radio->IsRadio() ? Kind::Radio : Kind::Check;
    if (dynamic_cast<const CColorButton*>(control))
        return Kind::Swatch;
    if (dynamic_cast<const MEdit*>(control))
        return Kind::Edit;
    if (dynamic_cast<const MComboBox*>(control))
        return Kind::Combo;
    if (dynamic_cast<const MTabCtrl*>(control))
        return Kind::Tabs;
    if (dynamic_cast<const CDeviceList*>(control))
        return Kind::Tiles;
    if (dynamic_cast<const ListBase*>(control))
        return Kind::List;
    if (dynamic_cast<const SliderBase*>(control))
        return Kind::Slider;
    if (dynamic_cast<const MProgress*>(control))
        return Kind::Progress;
    if (dynamic_cast<const BatteryCtrl*>(control))
        return Kind::Battery;
    if (dynamic_cast<const DPIControl*>(control))
        return Kind::Stages;
    if (dynamic_cast<const ReporteCtrl*>(control))
        return Kind::Rates;
    if (dynamic_cast<const MouseCtrl*>(control))
        return Kind::Keys;
    if (dynamic_cast<const MText*>(control))
        return Kind::Text;
    if (dynamic_cast<const MPicture*>(control))
        return Kind::Picture;
    if (dynamic_cast<const MTabLayout*>(control))
        return Kind::Page;
    if (dynamic_cast<const CArea*>(control))
        return Kind::Group;
    if (dynamic_cast<const MPalette*>(control))
        return Kind::Palette;
    if (dynamic_cast<const CDeviceState*>(control))
        return Kind::DeviceState;
    return Kind::Other;
}

bool HasItems(Kind kind) {
    switch (kind) {
        case Kind::Tabs:
        case Kind::Tiles:
        case Kind::List:
        case Kind::Combo:
        case Kind::Stages:
        case Kind::Rates:
        case Kind::Keys:
            return true;
        default:
            return false;
    }
}

// Kinds that take their name from the text captioning them when they have none.
bool TakesCaption(Kind kind) {
    switch (kind) {
        case Kind::Text:
        case Kind::Picture:
        case Kind::Group:
        case Kind::Page:
        case Kind::DeviceState:
        case Kind::Other:
            return false;
        default:
            return true;
    }
}

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

QString ColourName(uint32_t colorRef) {
    return theme::FromColorRef(colorRef).name().toUpper();
}

// The widget that takes the focus for a control: its inner editor or box, or itself.
QWidget* FocusTarget(const MControl* control) {
    QWidget* proxy = control->focusProxy();
    return proxy ? proxy : const_cast<MControl*>(control);
}

// The text captioning a control: the MText created just before it in the same container
// (pictures and areas between them do not count), placed left of or above it.
QString CaptionOf(const MControl* control) {
    const MDialog* owner = control->GetOwner();
    if (!owner)
        return {};
    const std::vector<MControl*> controls = owner->GetControls();
    std::size_t index = 0;
    while (index < controls.size() && controls[index] != control)
        ++index;
    const QRect own = control->GetRect();
    while (index-- > 0) {
        const MControl* before = controls[index];
        if (before->parentWidget() != control->parentWidget())
            continue;
        const Kind kind = KindOf(before);
        if (kind == Kind::Picture || kind == Kind::Group || kind == Kind::Page)
            continue;
        if (kind != Kind::Text || before->GetTitle().empty())
            return {};
        const QRect label = before->GetRect();
        const bool above = label.bottom() <= own.top() + 2;
        const bool left =
            label.right() <= own.left() + 2 && label.top() < own.bottom() && label.bottom() > own.top();
        return above || left ? Q(before->GetTitle()) : QString();
    }
    return {};
}

// ---- Items of the item controls ----

int ItemCount(const MControl* control, Kind kind) {
    switch (kind) {
        case Kind::Tabs:
            return static_cast<const MTabCtrl*>(control)->GetItemCount();
        case Kind::Tiles:
            return static_cast<const CDeviceList*>(control)->GetCount();
        case Kind::List:
            return static_cast<const ListBase*>(control)->GetItemCount();
        case Kind::Combo:
            return static_cast<const MComboBox*>(control)->GetCount();
        case Kind::Stages:
            return static_cast<const DPIControl*>(control)->GetCount();
        case Kind::Rates:
            return static_cast<const ReporteCtrl*>(control)->GetCount();
        case Kind::Keys:
            return static_cast<const MouseCtrl*>(control)->GetCount();
        default:
            return 0;
    }
}

int CurrentItem(const MControl* control, Kind kind) {
    switch (kind) {
        case Kind::Tabs:
            return static_cast<const MTabCtrl*>(control)->GetCurSel();
        case Kind::Tiles:
            return static_cast<const CDeviceList*>(control)->GetCurSel();
        case Kind::List:
            return static_cast<const ListBase*>(control)->GetCurSel();
        case Kind::Combo:
            return static_cast<const MComboBox*>(control)->GetCurSel();
        case Kind::Stages:
            return static_cast<const DPIControl*>(control)->GetCurSel();
        case Kind::Rates:
            return static_cast<const ReporteCtrl*>(control)->GetCurSel();
        case Kind::Keys:
            return static_cast<const MouseCtrl*>(control)->GetCurSel();
        default:
            return -1;
    }
}

QString ItemName(const MControl* control, Kind kind, int index) {
    switch (kind) {
        case Kind::Tabs:
            return Q(static_cast<const MTabCtrl*>(control)->GetItemTitle(index));
        case Kind::Tiles:
            return Q(static_cast<const CDeviceList*>(control)->GetItemName(index));
        case Kind::List:
            if (auto* list = dynamic_cast<const ItemList*>(control))
                return Q(list->GetItemText(index));
            if (auto* records = dynamic_cast<const CRecordList*>(control)) {
                RecordItem row;
                return records->GetRecordInfo(index, row) ? Q(row.text) : QString();
            }
            return {};
        case Kind::Combo:
            return Q(static_cast<const MComboBox*>(control)->GetItemText(index));
        case Kind::Stages:
            return QString::number(static_cast<const DPIControl*>(control)->GetStageValue(index));
        case Kind::Rates:
            return Q(static_cast<const ReporteCtrl*>(control)->GetItemText(index));
        case Kind::Keys:
            return Q(static_cast<const MouseCtrl*>(control)->GetKeyLabel(index));
        default:
            return {};
    }
}

QString ItemDescription(const MControl* control, Kind kind, int index) {
    if (kind == Kind::Tiles)
        return Q(static_cast<const CDeviceList*>(control)->GetItemStatus(index));
    if (auto* keys = dynamic_cast<const MouseKeyCtrl*>(control))
        return Q(keys->GetItemFunction(index));
    return {};
}

// In the control's own coordinates; empty for entries not drawn in the control.
QRect ItemRect(const MControl* control, Kind kind, int index) {
    QRectF rect;
    switch (kind) {
        case Kind::Tabs:
            rect = static_cast<const MTabCtrl*>(control)->GetItemRect(index);
            break;
        case Kind::Tiles:
            rect = static_cast<const CDeviceList*>(control)->TileRect(index);
            break;
        case Kind::List:
            rect = static_cast<const ListBase*>(control)->GetItemRect(index);
            break;
        case Kind::Stages:
            rect = static_cast<const DPIControl*>(control)->GetStageRect(index);
            break;
        case Kind::Rates:
            rect = static_cast<const ReporteCtrl*>(control)->GetItemRect(index);
            break;
        case Kind::Keys:
            rect = static_cast<const MouseCtrl*>(control)->KeyRect(index);
            break;
        default:
            break;
    }
    return rect.toAlignedRect();
}

bool ItemHidden(const MControl* control, Kind kind, int index) {
    return kind == Kind::Tabs && !static_cast<const MTabCtrl*>(control)->IsItemVisible(index);
}

bool ItemHasMenu(const MControl* control, Kind kind) {
    if (kind == Kind::Stages)
        return true;
    return kind == Kind::List && static_cast<const ListBase*>(control)->HasItemMenu();
}

// Chooses an item as a click on it does.
void ActivateItem(MControl* control, Kind kind, int index) {
    if (!control->isEnabled())
        return;
    switch (kind) {
        case Kind::Tabs:
            static_cast<MTabCtrl*>(control)->Choose(index);
            break;
        case Kind::Tiles:
            static_cast<CDeviceList*>(control)->Choose(index);
            break;
        case Kind::List:
            static_cast<ListBase*>(control)->Choose(index);
            break;
        case Kind::Combo:
            static_cast<MComboBox*>(control)->Choose(index);
            break;
        case Kind::Stages:
            static_cast<DPIControl*>(control)->Choose(index);
            break;
        case Kind::Rates:
            static_cast<ReporteCtrl*>(control)->Choose(index);
            break;
        case Kind::Keys:
            static_cast<MouseCtrl*>(control)->Choose(index);
            break;
        default:
            break;
    }
}

// Runs a click an assistive technology asked for from the event loop, as a real click
// arrives: the request returns first, so a click that opens a modal dialog (the profile
// list over its button) does not hold the caller's call until that dialog ends. Nothing
// happens when the control is gone by then.
template <typename Act>
void ClickLater(MControl* control, Act act) {
    QMetaObject::invokeMethod(
        control,
        [target = QPointer<MControl>(control), act] {
            if (target)
                act(target.data());
        },
        Qt::QueuedConnection);
}

// The item's own button: a row's more button, a DPI stage's colour dot.
void PressItemMenu(MControl* control, Kind kind, int index) {
    if (!control->isEnabled())
        return;
    if (kind == Kind::Stages)
        static_cast<DPIControl*>(control)->PressColor(index);
    if (kind == Kind::List)
        static_cast<ListBase*>(control)->PressMore(index);
}

bool ComboListShown(const MControl* control) {
    const QComboBox* box = static_cast<const MComboBox*>(control)->Box();
    return box->view() && box->view()->isVisible();
}

// ---- One item of an item control ----

class ItemInterface : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    ItemInterface(MControl* control, int index) : control_(control), index_(index) {}

    bool isValid() const override { return control_ && index_ < ItemCount(control_, KindOf(control_)); }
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
        const Kind kind = KindOf(control_);
        if (t == QAccessible::Name)
            return ItemName(control_, kind, index_);
        if (t == QAccessible::Description)
            return ItemDescription(control_, kind, index_);
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        if (!isValid())
            return {};
        const QRect local = ItemRect(control_, KindOf(control_), index_);
        if (local.isEmpty())
            return {};
        return QRect(control_->mapToGlobal(local.topLeft()), local.size());
    }

    QAccessible::Role role() const override {
        return control_ && KindOf(control_) == Kind::Tabs ? QAccessible::PageTab : QAccessible::ListItem;
    }

    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        const Kind kind = KindOf(control_);
        const bool current = CurrentItem(control_, kind) == index_;
        state.selectable = true;
        state.selected = current;
        state.focusable = FocusTarget(control_)->focusPolicy() != Qt::NoFocus;
        state.focused = current && FocusTarget(control_)->hasFocus();
        state.disabled = !control_->isEnabled();
        state.invisible = !control_->isVisible() || ItemHidden(control_, kind, index_);
        if (kind == Kind::Combo) {
            state.offscreen = !ComboListShown(control_);
        } else {
            state.offscreen = !control_->rect().intersects(ItemRect(control_, kind, index_));
        }
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    QStringList actionNames() const override {
        if (!isValid() || !control_->isEnabled())
            return {};
        QStringList names{pressAction()};
        if (ItemHasMenu(control_, KindOf(control_)))
            names << showMenuAction();
        return names;
    }
    void doAction(const QString& name) override {
        if (!actionNames().contains(name))
            return;
        const Kind kind = KindOf(control_);
        const int index = index_;
        if (name == pressAction())
            ClickLater(control_, [kind, index](MControl* control) { ActivateItem(control, kind, index); });
        if (name == showMenuAction())
            ClickLater(control_, [kind, index](MControl* control) { PressItemMenu(control, kind, index); });
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    MControl* Control() const { return control_; }
    int Index() const { return index_; }

private:
    QPointer<MControl> control_;
    int index_;
};

// ---- The text of an edit, read and changed through its line edit ----

class LineEditText : public QAccessibleTextInterface, public QAccessibleEditableTextInterface {
public:
    explicit LineEditText(QLineEdit* editor) : editor_(editor) {}

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        if (selectionIndex != 0 || !editor_->hasSelectedText())
            return;
        *startOffset = editor_->selectionStart();
        *endOffset = *startOffset + editor_->selectionLength();
    }
    int selectionCount() const override { return editor_->hasSelectedText() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override {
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
        return editor_->text().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(editor_->text().size()); }
    QRect characterRect(int offset) const override {
        const QString shown = editor_->displayText();
        if (offset < 0 || offset >= shown.size())
            return {};
        const QFontMetrics metrics(editor_->font());
        const QMargins margins = editor_->textMargins();
        const int x = margins.left() + metrics.horizontalAdvance(shown.left(offset));
        const QRect local(x, (editor_->height() - metrics.height()) / 2,
                          metrics.horizontalAdvance(shown.at(offset)), metrics.height());
        return QRect(editor_->mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        return editor_->cursorPositionAt(editor_->mapFromGlobal(point));
    }
    void scrollToSubstring(int, int endIndex) override { editor_->setCursorPosition(endIndex); }
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = offset;
        return {};
    }

    // Changes go through the editor as typing does, so the dialog hears of them (26).
    void deleteText(int startOffset, int endOffset) override { replaceText(startOffset, endOffset, {}); }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    void replaceText(int startOffset, int endOffset, const QString& text) override {
        if (editor_->isReadOnly() || !editor_->isEnabled())
            return;
        editor_->setSelection(startOffset, endOffset - startOffset);
        editor_->insert(text);
    }

private:
    QLineEdit* editor_;
};

// ---- A control ----

// The interface of an MControl. It also serves the inner editor of MEdit and the inner box
// of MComboBox (`widget` then is the inner one): those answer as their control does and
// have no children of their own, so a listener that follows the focus reads the control.
class ControlInterface : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    ControlInterface(MControl* control, QWidget* widget) : QAccessibleWidget(widget), control_(control) {
        if (auto* edit = dynamic_cast<MEdit*>(control))
            text_ = std::make_unique<LineEditText>(edit->Editor());
    }
    ~ControlInterface() override {
        for (QAccessible::Id id : items_) {
            if (id)
                QAccessible::deleteAccessibleInterface(id);
        }
    }
    ControlInterface(const ControlInterface&) = delete;
    ControlInterface& operator=(const ControlInterface&) = delete;

    bool isValid() const override { return QAccessibleWidget::isValid() && control_; }

    QAccessible::Role role() const override {
        if (!control_)
            return QAccessible::NoRole;
        switch (KindOf(control_)) {
            case Kind::Text:
            case Kind::DeviceState:
                return QAccessible::StaticText;
            case Kind::Picture:
                return QAccessible::Graphic;
            case Kind::Button:
            case Kind::Toggle:
                return QAccessible::Button;
            case Kind::Link:
                return QAccessible::Link;
            case Kind::Radio:
                return QAccessible::RadioButton;
            case Kind::Check:
                return QAccessible::CheckBox;
            case Kind::Swatch:
                // One of a group of colour slots, or a colour button on its own.
                return static_cast<const ButtonBase*>(control_.data())->GetGroupName().empty()
                           ? QAccessible::Button
                           : QAccessible::RadioButton;
            case Kind::Edit:
                return QAccessible::EditableText;
            case Kind::Combo:
                return QAccessible::ComboBox;
            case Kind::Palette:
                return QAccessible::ColorChooser;
            case Kind::Group:
                return control_->GetTitle().empty() ? QAccessible::Pane : QAccessible::Grouping;
            case Kind::Page:
                return QAccessible::Pane;
            case Kind::Tabs:
                return QAccessible::PageTabList;
            case Kind::Progress:
            case Kind::Battery:
                return QAccessible::ProgressBar;
            case Kind::Slider:
                return QAccessible::Slider;
            case Kind::Stages:
            case Kind::Rates:
            case Kind::Keys:
            case Kind::List:
            case Kind::Tiles:
                return QAccessible::List;
            case Kind::Other:
                break;
        }
        return QAccessible::Client;
    }

    QString text(QAccessible::Text t) const override {
        if (!control_)
            return {};
        const Kind kind = KindOf(control_);
        // An edit's title is its text: its value, never its name.
        const QString title = kind == Kind::Edit ? QString() : Q(control_->GetTitle());
        const QString tip = control_->toolTip();
        switch (t) {
            case QAccessible::Name:
                if (!title.isEmpty())
                    return title;
                if (!tip.isEmpty())
                    return tip;
                return TakesCaption(kind) ? CaptionOf(control_) : QString();
            case QAccessible::Description:
                return !title.isEmpty() && tip != title ? tip : QString();
            case QAccessible::Value:
                return Value(kind);
            default:
                return {};
        }
    }

    void setText(QAccessible::Text t, const QString& text) override {
        if (t == QAccessible::Value && text_)
            text_->replaceText(0, text_->characterCount(), text);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        if (!control_)
            return state;
        const QWidget* target = FocusTarget(control_);
        state.focusable = target->focusPolicy() != Qt::NoFocus;
        state.focused = target->hasFocus();
        switch (KindOf(control_)) {
            case Kind::Toggle:
            case Kind::Radio:
            case Kind::Check:
            case Kind::Swatch:
                state.checkable = true;
                state.checked = static_cast<const ButtonBase*>(control_.data())->GetCheck() != 0;
                break;
            case Kind::Edit: {
                const QLineEdit* editor = static_cast<const MEdit*>(control_.data())->Editor();
                state.editable = true;
                state.readOnly = editor->isReadOnly();
                state.passwordEdit = editor->echoMode() != QLineEdit::Normal;
                break;
            }
            case Kind::Combo:
                state.hasPopup = true;
                state.expandable = true;
                state.expanded = ComboListShown(control_);
                state.collapsed = !state.expanded;
                break;
            case Kind::Progress:
            case Kind::Battery:
                state.readOnly = true;
                break;
            default:
                break;
        }
        return state;
    }

    // ---- children: the items of item controls ----

    int childCount() const override {
        if (Stand_in())
            return 0;
        if (!control_)
            return 0;
        const Kind kind = KindOf(control_);
        if (HasItems(kind))
            return ItemCount(control_, kind);
        if (kind == Kind::Edit)
            return 0;
        return QAccessibleWidget::childCount();
    }

    QAccessibleInterface* child(int index) const override {
        if (Stand_in() || !control_ || index < 0)
            return nullptr;
        const Kind kind = KindOf(control_);
        if (kind == Kind::Edit)
            return nullptr;
        if (!HasItems(kind))
            return QAccessibleWidget::child(index);
        if (index >= ItemCount(control_, kind))
            return nullptr;
        const auto at = static_cast<std::size_t>(index);
        if (items_.size() <= at)
            items_.resize(at + 1, 0);
        if (!items_[at])
            items_[at] = QAccessible::registerAccessibleInterface(new ItemInterface(control_, index));
        return QAccessible::accessibleInterface(items_[at]);
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        if (Stand_in() || !control_ || !child)
            return -1;
        const Kind kind = KindOf(control_);
        if (!HasItems(kind))
            return kind == Kind::Edit ? -1 : QAccessibleWidget::indexOfChild(child);
        auto* item = dynamic_cast<const ItemInterface*>(child);
        return item && item->Control() == control_ && item->Index() < ItemCount(control_, kind)
                   ? item->Index()
                   : -1;
    }

    QAccessibleInterface* focusChild() const override {
        if (!control_ || Stand_in())
            return QAccessibleWidget::focusChild();
        const Kind kind = KindOf(control_);
        if (HasItems(kind)) {
            const int current = CurrentItem(control_, kind);
            if (FocusTarget(control_)->hasFocus() && current >= 0)
                return child(current);
            return nullptr;
        }
        return QAccessibleWidget::focusChild();
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        switch (type) {
            case QAccessible::ValueInterface:
                return HasNumber() ? static_cast<QAccessibleValueInterface*>(this) : nullptr;
            case QAccessible::TextInterface:
                return text_ ? static_cast<QAccessibleTextInterface*>(text_.get()) : nullptr;
            case QAccessible::EditableTextInterface:
                return text_ ? static_cast<QAccessibleEditableTextInterface*>(text_.get()) : nullptr;
            default:
                return QAccessibleWidget::interface_cast(type);
        }
    }

    // ---- actions: what a click does ----

    QStringList actionNames() const override {
        QStringList names;
        if (!control_)
            return names;
        if (control_->isEnabled()) {
            switch (KindOf(control_)) {
                case Kind::Button:
                case Kind::Link:
                case Kind::Toggle:
                    names << pressAction();
                    break;
                case Kind::Radio:
                case Kind::Check:
                    names << toggleAction();
                    break;
                case Kind::Swatch:
                    names << pressAction();
                    break;
                case Kind::Combo:
                    names << showMenuAction();
                    break;
                case Kind::Slider:
                    names << increaseAction() << decreaseAction();
                    break;
                default:
                    break;
            }
        }
        const QWidget* target = FocusTarget(control_);
        if (target->focusPolicy() != Qt::NoFocus && target->isEnabled())
            names << setFocusAction();
        return names;
    }

    void doAction(const QString& name) override {
        if (!control_ || !actionNames().contains(name))
            return;
        if (name == pressAction() || name == toggleAction()) {
            ClickLater(control_.data(),
                       [](MControl* control) { static_cast<ButtonBase*>(control)->Click(); });
        } else if (name == showMenuAction()) {
            static_cast<MComboBox*>(control_.data())->Box()->showPopup();
        } else if (name == increaseAction() || name == decreaseAction()) {
            auto* slider = static_cast<SliderBase*>(control_.data());
            slider->MoveTo(slider->GetPos() + (name == increaseAction() ? 1 : -1));
        } else if (name == setFocusAction()) {
            FocusTarget(control_)->setFocus(Qt::OtherFocusReason);
        }
    }

    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    // ---- value: sliders, progress and battery ----

    QVariant currentValue() const override {
        switch (control_ ? KindOf(control_) : Kind::Other) {
            case Kind::Slider:
                return static_cast<const SliderBase*>(control_.data())->GetPos();
            case Kind::Progress:
                return static_cast<const MProgress*>(control_.data())->GetPos();
            case Kind::Battery:
                return static_cast<const BatteryCtrl*>(control_.data())->GetValue();
            default:
                return {};
        }
    }
    // Only a slider is moved from outside, and then as the user moves it (notifies 2).
    void setCurrentValue(const QVariant& value) override {
        if (control_ && KindOf(control_) == Kind::Slider && control_->isEnabled())
            static_cast<SliderBase*>(control_.data())->MoveTo(value.toInt());
    }
    QVariant maximumValue() const override {
        switch (control_ ? KindOf(control_) : Kind::Other) {
            case Kind::Slider:
                return static_cast<const SliderBase*>(control_.data())->GetMax();
            case Kind::Progress:
                return static_cast<const MProgress*>(control_.data())->GetRange();
            case Kind::Battery:
                return 100;
            default:
                return {};
        }
    }
    QVariant minimumValue() const override {
        if (control_ && KindOf(control_) == Kind::Slider)
            return static_cast<const SliderBase*>(control_.data())->GetMin();
        return HasNumber() ? QVariant(0) : QVariant();
    }
    QVariant minimumStepSize() const override {
        return control_ && KindOf(control_) == Kind::Slider ? QVariant(1) : QVariant(0);
    }

private:
    bool Stand_in() const { return widget() != control_.data(); }

    bool HasNumber() const {
        const Kind kind = control_ ? KindOf(control_) : Kind::Other;
        return kind == Kind::Slider || kind == Kind::Progress || kind == Kind::Battery;
    }

    QString Value(Kind kind) const {
        switch (kind) {
            case Kind::Edit:
                return static_cast<const MEdit*>(control_.data())->Editor()->text();
            case Kind::Combo:
            case Kind::Rates:
            case Kind::Stages: {
                const int current = CurrentItem(control_, kind);
                return current >= 0 ? ItemName(control_, kind, current) : QString();
            }
            case Kind::Slider:
                return QString::number(static_cast<const SliderBase*>(control_.data())->GetPos());
            case Kind::Progress: {
                auto* bar = static_cast<const MProgress*>(control_.data());
                return bar->IsRunning() ? QString()
                                        : QStringLiteral("%1%").arg(bar->GetPos() * 100 / bar->GetRange());
            }
            case Kind::Battery:
                return QStringLiteral("%1%").arg(
                    static_cast<const BatteryCtrl*>(control_.data())->GetValue());
            case Kind::Swatch:
                return ColourName(static_cast<const CColorButton*>(control_.data())->GetColor());
            case Kind::Palette:
                return ColourName(static_cast<const MPalette*>(control_.data())->GetSelectColor());
            default:
                return {};
        }
    }

    QPointer<MControl> control_;
    std::unique_ptr<LineEditText> text_;
    // Ids of the item interfaces made so far, by index (0: not made yet).
    mutable std::vector<QAccessible::Id> items_;
};

// The window of a dialog: a dialog when it belongs to another window, else a window.
class DialogInterface : public QAccessibleWidget {
public:
    explicit DialogInterface(QWidget* window)
        : QAccessibleWidget(window, window->parentWidget() ? QAccessible::Dialog : QAccessible::Window) {}
};

QAccessibleInterface* Factory(const QString& key, QObject* object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (auto* control = dynamic_cast<MControl*>(widget))
        return new ControlInterface(control, control);
    // The editor of an MEdit and the box of an MComboBox answer for their control.
    auto* owner = dynamic_cast<MControl*>(widget->parentWidget());
    if (owner && ((key == QLatin1String("QLineEdit") && dynamic_cast<MEdit*>(owner)) ||
                  (key == QLatin1String("QComboBox") && dynamic_cast<MComboBox*>(owner)))) {
        return new ControlInterface(owner, widget);
    }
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
    static const bool installed = [] {
        QAccessible::installFactory(&Factory);
        return true;
    }();
    (void)installed;
}

namespace a11y {

void NameChanged(MControl* control) {
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent name(control, QAccessible::NameChanged);
    Send(name);
    QAccessibleEvent description(control, QAccessible::DescriptionChanged);
    Send(description);
}

void ValueChanged(MControl* control) {
    if (!QAccessible::isActive())
        return;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(control);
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
    changed.checked = true;
    QAccessibleStateChangeEvent event(control, changed);
    Send(event);
}

void SelectionChanged(MControl* control, int previous, int current) {
    if (!QAccessible::isActive() || previous == current)
        return;
    if (previous >= 0 && previous < ItemCount(control, KindOf(control))) {
        QAccessibleEvent removed(control, QAccessible::SelectionRemove);
        removed.setChild(previous);
        Send(removed);
    }
    if (current < 0)
        return;
    QAccessibleEvent selected(control, QAccessible::Selection);
    selected.setChild(current);
    Send(selected);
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

void ItemShownChanged(MControl* control, int item) {
    if (!QAccessible::isActive() || item < 0)
        return;
    QAccessible::State changed;
    changed.invisible = true;
    QAccessibleStateChangeEvent event(control, changed);
    event.setChild(item);
    Send(event);
}

}  // namespace a11y

}  // namespace DUI
