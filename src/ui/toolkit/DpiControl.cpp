/*
 * Draws a row of equal-width stages, each a coloured dot with a halo and a number. Clicks, double
 * clicks and arrow keys become selection, colour and edit requests, sent to the owner through
 * Notify. All geometry comes from StageRect and DotRect, so painting, hit testing, the editor's
 * placement and the accessibility rectangles agree. Editing uses one line editor made on first
 * use: BeginEdit shows it over a stage's number, and eventFilter, OnFocus and the focus leaving
 * send it to EndEdit or CancelEdit, both of which finish in CloseEditor. editing_ holds the stage
 * being edited or -1, and paintEvent leaves out that stage's number while the editor covers it.
 */
#include "ui/toolkit/DpiControl.h"

#include <QFocusEvent>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

#include "ui/toolkit/Accessibility.h"
#include "ui/toolkit/InPlaceEditor.h"
#include "ui/toolkit/Painting.h"
#include "ui/toolkit/Theme.h"

namespace DUI {

DPIControl::DPIControl(MDialog* owner, int id, QWidget* container) : MControl(owner, id, container) {
    setFocusPolicy(Qt::StrongFocus);
    SetFont(16, true);
}

int DPIControl::AddStage(int value, uint32_t colorRef) {
    // Only the low 24 bits of the colour are kept, so the top byte never reaches GetStageColor.
    stages_.push_back(Stage{value, colorRef & 0xFFFFFF});
    update();
    // The new stage is always appended, so its index is the count less one.
    return GetCount() - 1;
}

void DPIControl::ResetContent() {
    // An open edit is ended before the stages go, so a changed value is stored and notified for
    // the stage it was typed into.
    EndEdit();
    stages_.clear();
    current_ = -1;
    update();
}

void DPIControl::SetCurSel(int index) {
    const int previous = current_;
    // Any index out of range, such as 5 with three stages, clears the selection to -1. Only
    // accessibility hears of the change here; Choose is what notifies the owner.
    current_ = index >= 0 && index < GetCount() ? index : -1;
    update();
    a11y::SelectionChanged(this, previous, current_);
}

void DPIControl::SetStageValue(int index, int value) {
    if (index < 0 || index >= GetCount())
        return;
    stages_[static_cast<std::size_t>(index)].value = value;
    update();
    a11y::ItemChanged(this, index);
}

int DPIControl::GetStageValue(int index) const {
    // Indexes out of range read as 0, which a stage can also hold as a real value.
    return index >= 0 && index < GetCount() ? stages_[static_cast<std::size_t>(index)].value : 0;
}

void DPIControl::SetStageColor(int index, uint32_t colorRef) {
    if (index < 0 || index >= GetCount())
        return;
    stages_[static_cast<std::size_t>(index)].color = colorRef & 0xFFFFFF;
    update();
}

uint32_t DPIControl::GetStageColor(int index) const {
    return index >= 0 && index < GetCount() ? stages_[static_cast<std::size_t>(index)].color : 0;
}

void DPIControl::Choose(int index) {
    if (index < 0 || index >= GetCount())
        return;
    SetCurSel(index);
    Notify(kNotifyClick, index);
}

void DPIControl::PressColor(int index) {
    if (index < 0 || index >= GetCount())
        return;
    Notify(kNotifyItemMore, index);
}

QRectF DPIControl::StageRect(int index) const {
    // The max(1, …) keeps the division defined when there are no stages. With width 300, three
    // stages and ScaleX 1: gap 8, w = (300 - 16) / 3 ≈ 94.7, so stage 1 starts at x 102.7.
    const int count = std::max(1, GetCount());
    const double gap = 8 * ScaleX();
    const double w = (width() - gap * (count - 1)) / count;
    return QRectF(index * (w + gap), 0, w, height());
}

QRectF DPIControl::DotRect(const QRectF& stage) const {
    // The dot's side is 28% of the stage's smaller side, and its top sits 16% of the height down:
    // a 94 by 60 stage gives a side of 16.8 at y 9.6.
    const double side = std::min(stage.width(), stage.height()) * 0.28;
    return QRectF(stage.center().x() - side / 2, stage.top() + stage.height() * 0.16, side, side);
}

int DPIControl::StageAt(const QPointF& point) const {
    // The gaps between stages belong to no stage, so a point there gives -1.
    for (int i = 0; i < GetCount(); ++i) {
        if (StageRect(i).contains(point))
            return i;
    }
    return -1;
}

void DPIControl::BeginEdit(int index) {
    if (index < 0 || index >= GetCount())
        return;
    // Commits any edit still open on another stage before this one starts.
    EndEdit();
    editing_ = index;
    // The editor is made once and reused. Its validator accepts only whole numbers from 0 to
    // 999999, and the event filter sends its keys and focus changes to eventFilter.
    if (!editor_) {
        editor_ = MakeInPlaceEditor(this, 0, {});
        editor_->setValidator(new QIntValidator(0, 999999, editor_));
        editor_->setAlignment(Qt::AlignCenter);
        editor_->installEventFilter(this);
    }
    // Read as the stages are: the control's name.
    editor_->setAccessibleName(QString::fromStdString(GetTitle()));
    // Kept so that EndEdit can tell whether anything was changed.
    editStartText_ = QString::number(GetStageValue(index));
    const QRectF stage = StageRect(index);
    // The editor covers the same band, from 52% to 86% of the stage's height, where paintEvent
    // draws the number.
    ShowInPlaceEditor(editor_,
                      QRectF(stage.left() + 6, stage.top() + stage.height() * 0.52, stage.width() - 12,
                             stage.height() * 0.34)
                          .toRect(),
                      ScaledFont(0.9), editStartText_);
    update();
}

void DPIControl::EndEdit() {
    if (editing_ < 0 || !editor_)
        return;
    // Saved because CloseEditor resets editing_ to -1.
    const int index = editing_;
    const QString typed = editor_->text();
    CloseEditor();
    // An edit that changed nothing sends nothing.
    if (typed == editStartText_)
        return;
    // QString::toInt gives 0 for an empty field.
    SetStageValue(index, typed.toInt());
    Notify(kNotifyKillFocus, index);
}

void DPIControl::CancelEdit() {
    if (editing_ < 0 || !editor_)
        return;
    CloseEditor();
}

void DPIControl::CloseEditor() {
    editing_ = -1;  // first: moving the focus away from the editor ends the edit again
    // The focus is pulled back only when the editor holds it; if Tab or a click has already moved
    // it elsewhere, it stays there.
    if (editor_->hasFocus())
        setFocus(Qt::OtherFocusReason);
    editor_->hide();
    update();
}

bool DPIControl::eventFilter(QObject* watched, QEvent* event) {
    // Events of other objects, and editor events while no edit is open, pass through untouched.
    if (watched != editor_ || editing_ < 0)
        return MControl::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        // Used here, so that neither the stages (Enter edits) nor the window (Escape) see it.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            EndEdit();
            return true;
        }
        if (key == Qt::Key_Escape) {
            CancelEdit();
            return true;
        }
    } else if (event->type() == QEvent::FocusOut) {
        // Tab, a click elsewhere: the focus has already gone where the user sent it. The
        // editor's own menu, or another window for a while, leave the edit open.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
            EndEdit();
    }
    return MControl::eventFilter(watched, event);
}

QWidget* DPIControl::A11yItemEditor() const {
    return IsEditing() ? editor_ : nullptr;
}

void DPIControl::OnFocus(int focus) {
    // Losing the focus commits the edit, the same as Enter.
    if (!focus)
        EndEdit();
    MControl::OnFocus(focus);
}

void DPIControl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const int index = StageAt(event->position());
    if (index < 0)
        return;
    // The dot counts as hit up to 4 pixels beyond its edge, the size of the halo painted around
    // it.
    if (DotRect(StageRect(index)).adjusted(-4, -4, 4, 4).contains(event->position())) {
        PressColor(index);
        return;
    }
    Choose(index);
}

void DPIControl::mouseDoubleClickEvent(QMouseEvent* event) {
    const int index = StageAt(event->position());
    // A double click on the dot itself opens no editor.
    if (index >= 0 && !DotRect(StageRect(index)).contains(event->position()))
        BeginEdit(index);
}

void DPIControl::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
        // With no selection (-1), Right chooses stage 0, while Left gives -2 and is ignored. At
        // either end of the row the key does nothing.
        const int next = current_ + (event->key() == Qt::Key_Right ? 1 : -1);
        if (next >= 0 && next < GetCount())
            Choose(next);
        return;
    }
    if (event->key() == Qt::Key_F2 || event->key() == Qt::Key_Return) {
        // BeginEdit ignores -1, so with nothing selected these keys do nothing.
        BeginEdit(current_);
        return;
    }
    MControl::keyPressEvent(event);
}

void DPIControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (int i = 0; i < GetCount(); ++i) {
        const QRectF stage = StageRect(i);
        const bool selected = i == current_;
        const QColor colour = theme::FromColorRef(GetStageColor(i));
        // The selected stage gets the hover fill and an accent border; the others get the raised
        // fill and the normal border.
        paint::Panel(painter, stage, 8 * ScaleY(), selected ? theme::Hover() : theme::Raised(),
                     selected ? theme::Accent() : theme::Border());
        const QRectF dot = DotRect(stage);
        QColor halo = colour;
        // The halo is the dot's colour at alpha 60 out of 255, drawn 4 pixels larger on every
        // side.
        halo.setAlpha(60);
        painter.setPen(Qt::NoPen);
        painter.setBrush(halo);
        painter.drawEllipse(dot.adjusted(-4, -4, 4, 4));
        painter.setBrush(colour);
        painter.drawEllipse(dot);
        painter.setFont(ScaledFont());
        painter.setPen(selected ? theme::Text() : theme::Muted());
        // The stage being edited shows no number, because the editor lies over that spot.
        if (i != editing_) {
            painter.drawText(QRectF(stage.left(), stage.top() + stage.height() * 0.52, stage.width(),
                                    stage.height() * 0.34),
                             Qt::AlignCenter, QString::number(GetStageValue(i)));
        }
    }
}

QString DPIControl::A11yValue() const {
    // The current stage's number as text, or an empty string when nothing is selected.
    return current_ >= 0 ? A11yItemName(current_) : QString();
}
}  // namespace DUI
