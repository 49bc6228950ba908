#pragma once

#include <string>
#include <vector>

#include "ui/toolkit/ListBase.h"

// "CRecordList": the events of a macro in order. Each row holds a text, an event type, a
// value and a time stamp (which, with the type, identifies an event while it is being
// recorded). Choosing a row notifies 2, its more button 9.
namespace DUI {

struct RecordItem {
    std::string text;
    int type = 0;
    int value = 0;
    long long timeStamp = 0;
};

class CRecordList : public ListBase {
public:
    static constexpr const char* kClassName = "CRecordList";
    using ListBase::ListBase;

    int AddString(const std::string& text, int type, int value, long long timeStamp);
    // Inserts so that the new row gets `position` (appends past the end).
    int InsertString(int position, const std::string& text, int type, int value, long long timeStamp);
    void DeleteItem(int index);
    void DeleteAllItems();
    int GetItemCount() const override { return static_cast<int>(rows_.size()); }
    // Events in the list, counting every row (delays included).
    int GetEventCount() const { return GetItemCount(); }
    // The selected row, or -1.
    int GetSelectEvent() const { return GetCurSel(); }
    bool GetRecordInfo(int index, RecordItem& item) const;
    long long GetRecrodTimeStamp(int index) const;
    // Changes the row with this time stamp and type; false when there is none.
    bool SetRecordInfo(long long timeStamp, int type, const std::string& text, int value);
    // Changes the row at index.
    bool SetRecordInfo(int index, const std::string& text, int type, int value, long long timeStamp);
    const std::vector<RecordItem>& GetRecordItems() const { return rows_; }
    bool SwapItem(int first, int second);
    bool MoveTop(int index);
    bool MoveBottom(int index);

    QString A11yItemName(int index) const override;

protected:
    void PaintRow(QPainter& painter, const QRectF& box, int index, bool selected) override;
    bool HasMoreButton() const override { return true; }
    int MoreCode() const override { return kNotifyItemMore; }

private:
    bool Valid(int index) const { return index >= 0 && index < GetItemCount(); }
    std::vector<RecordItem> rows_;
};

}  // namespace DUI
