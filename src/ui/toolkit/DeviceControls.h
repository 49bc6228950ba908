#pragma once

#include <string>
#include <vector>

#include "ui/toolkit/MControl.h"

// The controls that show the mice: the device tiles of the home screen, the connection
// state and the battery.
namespace DUI {

// "BatteryCtrl": a battery gauge (0 to 100 %) with a charging mark.
class BatteryCtrl : public MControl {
public:
    static constexpr const char* kClassName = "BatteryCtrl";
    BatteryCtrl(MDialog* owner, int id, QWidget* container);
    void SetImages(const std::string& background, const std::string& value, const std::string& charge);
    void SetValue(int percent);
    int GetValue() const { return value_; }
    void SetCharging(bool charging);
    bool IsCharging() const { return charging_; }

    // What assistive technology reads (see AccessibleControl).
    QAccessible::Role A11yRole() const override { return QAccessible::ProgressBar; }
    CaptionPart A11yCaptionPart() const override { return CaptionPart::Captioned; }
    QString A11yValue() const override { return QStringLiteral("%1%").arg(value_); }
    void A11yAddState(QAccessible::State& state) const override { state.readOnly = true; }
    std::optional<Number> A11yNumber() const override { return Number{value_, 0, 100, 0}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int value_ = 100;
    bool charging_ = false;
    ImageSet background_;
    ImageSet level_;
    ImageSet charge_;
};

// "CDeviceState": how the mouse is connected, as a title and a status dot.
class CDeviceState : public MControl {
public:
    static constexpr const char* kClassName = "CDeviceState";
    CDeviceState(MDialog* owner, int id, QWidget* container);
    void SetOnline(bool online);
    bool IsOnline() const { return online_; }

    // What assistive technology reads (see AccessibleControl).
    QAccessible::Role A11yRole() const override { return QAccessible::StaticText; }
    std::vector<TextRoom> TextRooms() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QRectF TitleRoom() const;
    bool online_ = false;
};

// "CDeviceList": one tile per product, showing its picture, name, connection and
// firmware version. Clicking a tile selects it and notifies 2 with its index. With the
// focus, the arrow keys select a tile and Enter or Space chooses it; a focus from the
// keyboard selects the first tile when none is.
class CDeviceList : public MControl {
public:
    static constexpr const char* kClassName = "CDeviceList";
    CDeviceList(MDialog* owner, int id, QWidget* container);

    int AddDevice(int deviceType, const std::string& name, const std::string& image);
    void ResetContent();
    int GetCount() const { return static_cast<int>(devices_.size()); }
    int GetItemData(int index) const;
    std::string GetItemName(int index) const;
    // The lines a tile shows under its name: the connection and, when known, the version.
    std::string GetItemStatus(int index) const;
    // Texts shown for the three states: offline, cable, receiver.
    void SetStateTexts(const std::string& offline, const std::string& usb, const std::string& receiver);
    void SetVersionCaption(const std::string& caption);
    void SetAllOffline();
    // Connection of the product of this type: mode 0 cable, 1 receiver.
    bool SetDeviceState(int deviceType, int mode, bool online);
    bool SetDeviceVersion(int deviceType, const std::string& version);
    bool IsOnline(int index) const;
    int GetMode(int index) const;
    // Selection by index (-1 clears) or by device type; neither notifies.
    void SetCurSel(int index);
    int GetCurSel() const { return current_; }
    bool SelectType(int deviceType);
    // Device type of the selected tile; 0 when none is selected.
    int GetCurSelType() const;
    void Choose(int index);
    QRectF TileRect(int index) const;

    // What assistive technology reads (see AccessibleControl).
    // The tiles are its items, described by their connection and version.
    QAccessible::Role A11yRole() const override { return QAccessible::List; }
    CaptionPart A11yCaptionPart() const override { return CaptionPart::Captioned; }
    bool A11yHasItems() const override { return true; }
    int A11yItemCount() const override { return GetCount(); }
    int A11yCurrentItem() const override { return current_; }
    QString A11yItemName(int index) const override { return QString::fromStdString(GetItemName(index)); }
    QString A11yItemDescription(int index) const override {
        return QString::fromStdString(GetItemStatus(index));
    }
    QRectF A11yItemRect(int index) const override { return TileRect(index); }
    void A11yChooseItem(int index) override { Choose(index); }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    struct Device {
        int type;
        std::string name;
        ImageSet image;
        std::string version;
        int mode = 0;
        bool online = false;
    };
    int IndexOfType(int deviceType) const;
    std::vector<Device> devices_;
    int current_ = -1;
    int hover_ = -1;
    std::string offlineText_ = "Not Connected";
    std::string usbText_ = "USB";
    std::string receiverText_ = "2.4 GHz";
    std::string versionCaption_ = "Version";
};

}  // namespace DUI
