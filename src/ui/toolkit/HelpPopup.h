#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

// The help of a "?" button in the skin's look: a dark panel with the theme's border, text
// colour and font, placed beside the button. It never takes the focus, so the keyboard stays
// on the button that opened it. Listed with Popups, so it goes when the window changes.
namespace DUI {

class HelpPopup : public QWidget {
public:
    explicit HelpPopup(QWidget* anchor);
    ~HelpPopup() override;

    // Shows `text` below the anchor (above it where the screen ends), with lines wrapped at a
    // readable width; `scale` is the dialog's.
    void ShowText(const QString& text, double scale);
    const QString& Text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void hideEvent(QHideEvent* event) override;

private:
    QRect TextRect() const;

    QWidget* anchor_;
    QString text_;
    double scale_ = 1.0;
};

}  // namespace DUI
