/*
 * Walks a HID report descriptor item by item, tracking the global state with push and pop, the
 * pending local usages and the collection depth. Each collection opened at depth 0 is recorded
 * with its first usage. Output items add size times count bits to their report id's total, which
 * Run turns into whole bytes. PadOutputReport zero-fills short writes to those byte counts.
 */
#include "device_link/ReportDescriptor.h"

#include <algorithm>
#include <vector>

namespace whisker::link {

namespace {

enum ItemType : uint8_t { kMain = 0, kGlobal = 1, kLocal = 2 };

// Tags used here.
constexpr uint8_t kTagOutput = 0x9;
constexpr uint8_t kTagCollection = 0xA;
constexpr uint8_t kTagEndCollection = 0xC;
constexpr uint8_t kTagUsagePage = 0x0;
constexpr uint8_t kTagReportSize = 0x7;
constexpr uint8_t kTagReportId = 0x8;
constexpr uint8_t kTagReportCount = 0x9;
constexpr uint8_t kTagPush = 0xA;
constexpr uint8_t kTagPop = 0xB;
constexpr uint8_t kTagUsage = 0x0;

struct GlobalState {
    uint32_t usage_page = 0;
    uint32_t report_size = 0;
    uint32_t report_count = 0;
    uint8_t report_id = 0;
};

struct Item {
    uint8_t type = 0;
    uint8_t tag = 0;
    uint32_t value = 0;
    size_t size = 0;
};

class Parser {
public:
    Parser(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    ReportDescriptorSummary Run() {
        Item item;
        while (Next(item)) {
            Apply(item);
        }
        // Bits round up to whole bytes: 12 bits give 2 bytes, 8 give 1.
        for (const auto& [id, bits] : outputBits_) {
            summary_.output_report_bytes[id] = static_cast<size_t>((bits + 7) / 8);
        }
        return summary_;
    }

private:
    // Reads one short item; long items are skipped. False at the end or on truncation.
    bool Next(Item& item) {
        while (pos_ < size_) {
            const uint8_t prefix = data_[pos_];
            if (prefix == 0xFE) {  // long item: size byte, tag byte, data
                // The prefix, size and tag bytes must all be present; a data length reaching past
                // the end then ends the loop at the next check.
                if (pos_ + 2 >= size_) {
                    return false;
                }
                pos_ += 3 + data_[pos_ + 1];
                continue;
            }
            static const size_t kSizes[4] = {0, 1, 2, 4};
            // The low two bits encode 0, 1, 2 or 4 data bytes: prefix 0x75 is type 1 (global), tag
            // 7 (report size), one data byte.
            item.size = kSizes[prefix & 0x3];
            if (pos_ + 1 + item.size > size_) {
                return false;
            }
            item.type = static_cast<uint8_t>((prefix >> 2) & 0x3);
            item.tag = static_cast<uint8_t>(prefix >> 4);
            item.value = 0;
            for (size_t i = 0; i < item.size; ++i) {
                // Data bytes are little-endian and unsigned: 0xFF 0x01 gives 0x01FF.
                item.value |= static_cast<uint32_t>(data_[pos_ + 1 + i]) << (8 * i);
            }
            pos_ += 1 + item.size;
            return true;
        }
        return false;
    }

    void Apply(const Item& item) {
        if (item.type == kGlobal) {
            ApplyGlobal(item);
        } else if (item.type == kLocal) {
            if (item.tag == kTagUsage) {
                // A four-byte usage already holds its page in the high 16 bits; a shorter one is
                // combined with the current usage page.
                usages_.push_back(item.size == 4 ? item.value : (global_.usage_page << 16) | item.value);
            }
        } else if (item.type == kMain) {
            ApplyMain(item);
            usages_.clear();  // local items last until the next main item
        }
    }

    void ApplyGlobal(const Item& item) {
        switch (item.tag) {
            case kTagUsagePage:
                global_.usage_page = item.value & 0xFFFF;
                break;
            case kTagReportSize:
                global_.report_size = item.value;
                break;
            case kTagReportCount:
                global_.report_count = item.value;
                break;
            case kTagReportId:
                global_.report_id = static_cast<uint8_t>(item.value);
                break;
            case kTagPush:
                // Pushes beyond a depth of 32 are ignored, and a pop with nothing saved leaves the
                // state unchanged.
                if (stack_.size() < 32) {
                    stack_.push_back(global_);
                }
                break;
            case kTagPop:
                if (!stack_.empty()) {
                    global_ = stack_.back();
                    stack_.pop_back();
                }
                break;
            default:
                break;
        }
    }

    void ApplyMain(const Item& item) {
        if (item.tag == kTagCollection) {
            if (depth_ == 0) {
                // Only top-level collections are recorded, with the usage page alone when no usage
                // preceded them; nested ones only change the depth.
                const uint32_t usage = usages_.empty() ? (global_.usage_page << 16) : usages_.front();
                summary_.collections.push_back(TopLevelCollection{static_cast<uint16_t>(usage >> 16),
                                                                  static_cast<uint16_t>(usage & 0xFFFF)});
            }
            ++depth_;
        } else if (item.tag == kTagEndCollection) {
            // An unmatched end collection keeps the depth at 0 instead of going negative.
            depth_ = depth_ > 0 ? depth_ - 1 : 0;
        } else if (item.tag == kTagOutput) {
            // Bounded: sizes come from the device.
            const uint64_t bits = static_cast<uint64_t>(global_.report_size) * global_.report_count;
            uint64_t& total = outputBits_[global_.report_id];
            // Each total is capped at 2^20 bits, so a report's byte count stays at most 131072.
            total = std::min<uint64_t>(total + bits, 1u << 20);
        }
    }

    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    int depth_ = 0;
    GlobalState global_;
    std::vector<GlobalState> stack_;
    std::vector<uint32_t> usages_;
    // Output bits per report id, in 64 bits so that the size times count product cannot overflow
    // before the cap.
    std::map<uint8_t, uint64_t> outputBits_;
    ReportDescriptorSummary summary_;
};

}  // namespace

ReportDescriptorSummary ParseReportDescriptor(const uint8_t* data, size_t size) {
    if (data == nullptr) {
        return {};
    }
    return Parser(data, size).Run();
}

std::vector<uint8_t> PadOutputReport(const uint8_t* data, size_t length,
                                     const std::map<uint8_t, size_t>& sizes) {
    std::vector<uint8_t> report(data, data + length);
    if (length == 0) {
        return report;
    }
    const auto size = sizes.find(data[0]);
    // The stored size excludes the report-number byte, hence the +1: a 32-byte report makes a
    // 10-byte write 33 bytes long, zero-filled.
    if (size != sizes.end() && length < size->second + 1) {
        report.resize(size->second + 1, 0);
    }
    return report;
}

}  // namespace whisker::link
