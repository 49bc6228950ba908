#include "ui/toolkit/ComboBoxes.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QStyle>

#include "ui/toolkit/Painting.h"

#include "ui/toolkit/Theme.h"

namespace DUI {

namespace {

// Where the field shows the chosen entry: clear of the arrow.
QRect TextArea(const QWidget& box, double scaleX) {
    const QRect inside =
        box.rect().adjusted(static_cast<int>(10 * scaleX), 0, -static_cast<int>(30 * scaleX), 0);
    return QStyle::visualRect(box.layoutDirection(), box.rect(), inside);
}

// The inner box of MComboBox. The field around it is drawn by MComboBox, so the box
// paints only its current text. Its popup list gets the skin's colours when it first
// opens: a style sheet set at start on every box of a page costs about a megabyte of
// style machinery, most of it for lists that are never opened.
class SkinnedComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;

    // The text keeps clear of the field's left edge and of the arrow in its right 30 units.
    void SetScale(double scaleX) {
        scaleX_ = scaleX;
        UpdateWholeTextTip();
        update();
    }

    // An entry as the field draws it: cut with an ellipsis when it is wider than the field.
    QString Shown(const QString& text) const {
        return fontMetrics().elidedText(text, Qt::ElideRight, TextArea(*this, scaleX_).width());
    }

    // A chosen entry the field cuts shows its whole text as the tooltip.
    void UpdateWholeTextTip() {
        const QString text = currentText();
        setToolTip(currentIndex() >= 0 && Shown(text) != text ? text : QString());
    }

    void showPopup() override {
        if (!popupStyled_) {
            popupStyled_ = true;
            // Set on the box, not the list: the box's style draws the list's items.
            setStyleSheet(QStringLiteral("QComboBox QAbstractItemView { background: %2; color: %3; "
                                         "border: 1px solid %4; selection-background-color: %1;"
                                         " selection-color: %5; outline: 0; padding: 2px; }")
                              .arg(theme::Accent().name(), theme::Raised().name(), theme::Text().name(),
                                   theme::Border().name(), theme::OnAccent().name()));
        }
        QComboBox::showPopup();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Without a chosen item the box says why, in the secondary text colour.
        const bool placeholder = currentIndex() < 0;
        painter.setPen(!isEnabled() ? theme::Disabled() : (placeholder ? theme::Muted() : theme::Text()));
        painter.setFont(font());
        const QRect textArea = TextArea(*this, scaleX_);
        const QString text = placeholder ? placeholderText() : currentText();
        painter.drawText(textArea, Qt::AlignVCenter | Qt::AlignLeft, Shown(text));
    }

    void resizeEvent(QResizeEvent* event) override {
        QComboBox::resizeEvent(event);
        UpdateWholeTextTip();
    }

    void changeEvent(QEvent* event) override {
        QComboBox::changeEvent(event);
        if (event->type() == QEvent::FontChange)
            UpdateWholeTextTip();
    }

private:
    double scaleX_ = 1.0;
    bool popupStyled_ = false;
};

}  // namespace

MComboBox::MComboBox(MDialog* owner, int id, QWidget* container, bool highlightable)
    : MControl(owner, id, container), box_(new SkinnedComboBox(this)), highlightable_(highlightable) {
    box_->setObjectName(QStringLiteral("box"));
    box_->setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(box_);
    QObject::connect(box_, QOverload<int>::of(&QComboBox::activated), this,
                     [this](int index) { Notify(kNotifyClick, index); });
    QObject::connect(box_, QOverload<int>::of(&QComboBox::currentIndexChanged), box_,
                     [box = static_cast<SkinnedComboBox*>(box_)] { box->UpdateWholeTextTip(); });
    // The field is drawn by this control (skin image or code); the inner box only shows
    // the text and runs the popup list.
    box_->setAttribute(Qt::WA_Hover);
    box_->installEventFilter(this);
    SetImage("img_combo.png", 4);
}

bool MComboBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == box_) {
        switch (event->type()) {
            case QEvent::HoverEnter:
            case QEvent::HoverLeave:
            case QEvent::FocusIn:
            case QEvent::FocusOut:
            case QEvent::EnabledChange:
                update();
                break;
            default:
                break;
        }
    }
    return MControl::eventFilter(watched, event);
}

void MComboBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool open = box_->view() && box_->view()->isVisible();
    const int frame = !isEnabled() ? 3 : (open ? 2 : (box_->underMouse() ? 1 : 0));
    if (HasImage()) {
        Image().image->Draw(painter, rect(), frame, Image().frames, false, ScaleY());
    } else {
        paint::Panel(painter, rect(), 6 * ScaleY(), frame == 1 ? theme::Hover() : theme::Raised(),
                     theme::Border());
        const double side = height() * 0.5;
        paint::Glyph(painter,
                     VisualRect(QRectF(width() - side - 8 * ScaleX(), (height() - side) / 2, side, side)),
                     "img_btn_next", theme::Muted());
    }
    if (box_->hasFocus()) {
        paint::FocusRing(painter, rect(), 6 * ScaleY());
    } else if (highlight_) {
        painter.setPen(QPen(theme::Accent(), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 6 * ScaleY(),
                                6 * ScaleY());
    }
}

int MComboBox::AddString(const std::string& text, intptr_t itemData) {
    box_->addItem(QString::fromStdString(text), QVariant::fromValue<qlonglong>(itemData));
    return box_->count() - 1;
}

void MComboBox::ResetContent() {
    box_->clear();
}
int MComboBox::GetCount() const {
    return box_->count();
}
void MComboBox::SetCurSel(int index) {
    box_->setCurrentIndex(index < box_->count() ? index : -1);
}
int MComboBox::GetCurSel() const {
    return box_->currentIndex();
}

intptr_t MComboBox::GetItemData(int index) const {
    if (index < 0 || index >= box_->count())
        return 0;
    return static_cast<intptr_t>(box_->itemData(index).toLongLong());
}

intptr_t MComboBox::GetCurData() const {
    return GetItemData(GetCurSel());
}

std::string MComboBox::GetItemText(int index) const {
    if (index < 0 || index >= box_->count())
        return {};
    return box_->itemText(index).toStdString();
}

bool MComboBox::SelectData(intptr_t itemData) {
    for (int i = 0; i < box_->count(); ++i) {
        if (GetItemData(i) == itemData) {
            box_->setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

void MComboBox::SetHighlight(bool on) {
    if (!highlightable_)
        return;
    highlight_ = on;
    update();
}

void MComboBox::Choose(int index) {
    if (index < 0 || index >= box_->count())
        return;
    box_->setCurrentIndex(index);
    Notify(kNotifyClick, index);
}

void MComboBox::OnScaled() {
    box_->setGeometry(rect());
    box_->setFont(ScaledFont());
    static_cast<SkinnedComboBox*>(box_)->SetScale(ScaleX());
}

std::vector<MControl::TextRoom> MComboBox::TextRooms() const {
    std::vector<TextRoom> rooms;
    rooms.reserve(static_cast<std::size_t>(box_->count()));
    for (int i = 0; i < box_->count(); ++i) {
        rooms.push_back(TextRoom{"entry " + std::to_string(i), box_->itemText(i), TextArea(*box_, ScaleX()),
                                 ScaledFont()});
    }
    return rooms;
}

QString MComboBox::DrawnCut(const TextRoom& room) const {
    const QString shown = static_cast<const SkinnedComboBox*>(box_)->Shown(room.text);
    return shown != room.text ? shown : QString();
}

// ---- Accessibility ----

QString MComboBox::A11yValue() const {
    const int current = GetCurSel();
    return current >= 0 ? A11yItemName(current) : box_->placeholderText();
}

void MComboBox::A11yAddState(QAccessible::State& state) const {
    state.hasPopup = true;
    state.expandable = true;
    state.expanded = box_->view() && box_->view()->isVisible();
    state.collapsed = !state.expanded;
}

QStringList MComboBox::A11yActions() const {
    return {QAccessibleActionInterface::showMenuAction()};
}

void MComboBox::A11yDoAction(const QString& name) {
    if (name == QAccessibleActionInterface::showMenuAction())
        box_->showPopup();
}
}  // namespace DUI
