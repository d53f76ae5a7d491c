#include "platform/hid_descriptor.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace port {
namespace {

enum ItemType : uint8_t { kMainItem = 0, kGlobalItem = 1, kLocalItem = 2, kReservedItem = 3 };

enum MainTag : uint8_t {
  kInputTag = 0x8,
  kOutputTag = 0x9,
  kCollectionTag = 0xA,
  kFeatureTag = 0xB,
  kEndCollectionTag = 0xC,
};

enum GlobalTag : uint8_t {
  kUsagePageTag = 0x0,
  kLogicalMinTag = 0x1,
  kLogicalMaxTag = 0x2,
  kPhysicalMinTag = 0x3,
  kPhysicalMaxTag = 0x4,
  kUnitExponentTag = 0x5,
  kUnitTag = 0x6,
  kReportSizeTag = 0x7,
  kReportIdTag = 0x8,
  kReportCountTag = 0x9,
  kPushTag = 0xA,
  kPopTag = 0xB,
};

enum LocalTag : uint8_t {
  kUsageTag = 0x0,
  kUsageMinTag = 0x1,
  kUsageMaxTag = 0x2,
  kDelimiterTag = 0xA,
};

constexpr uint8_t kLongItemPrefix = 0xFE;
// A report's byte length, ID byte included, must fit the 16-bit length fields.
constexpr uint32_t kMaxReportBits = (0xFFFFu - 1) * 8;

// Main item data bits.
constexpr uint32_t kVariableBit = 0x02;
constexpr uint32_t kRelativeBit = 0x04;
constexpr uint32_t kNullStateBit = 0x40;

struct Item {
  uint8_t type = 0;
  uint8_t tag = 0;
  uint8_t size = 0;  // data bytes: 0, 1, 2 or 4
  uint32_t udata = 0;
  int32_t sdata = 0;
};

struct Globals {
  uint16_t usage_page = 0;
  int32_t logical_min = 0;
  int32_t logical_max = 0;
  int32_t physical_min = 0;
  int32_t physical_max = 0;
  uint32_t unit_exp = 0;
  uint32_t unit = 0;
  uint32_t report_size = 0;
  uint32_t report_count = 0;
  uint8_t report_id = 0;
};

// A usage as written: a 4-byte usage carries its own page, a shorter one takes the usage page
// in force when the main item comes (as Windows resolves it).
struct RawUsage {
  uint32_t value = 0;
  bool has_page = false;

  uint16_t Page(uint16_t current_page) const {
    return has_page ? static_cast<uint16_t>(value >> 16) : current_page;
  }
  uint16_t Id() const { return static_cast<uint16_t>(value & 0xFFFF); }
};

struct UsageEntry {
  RawUsage min;
  RawUsage max;  // equal to min for a single usage
  bool is_range = false;
};

struct Usage {
  uint16_t page = 0;
  uint16_t min = 0;
  uint16_t max = 0;
  bool is_range = false;
};

struct OpenCollection {
  uint16_t index = 0;
  uint16_t usage_page = 0;
  uint16_t usage = 0;
};

class Parser {
 public:
  explicit Parser(std::span<const uint8_t> descriptor) : bytes_(descriptor) {}

  HidDescriptorParse Run() {
    if (bytes_.size() > kHidMaxDescriptorBytes) {
      offset_ = kHidMaxDescriptorBytes;
      Fail("descriptor longer than 65535 bytes");
      return Finish();
    }
    while (pos_ < bytes_.size()) {
      offset_ = pos_;
      Item item;
      if (!ReadItem(item)) return Finish();
      if (item.type == kReservedItem) continue;  // a long item, skipped
      const bool ok = item.type == kMainItem     ? OnMain(item)
                      : item.type == kGlobalItem ? OnGlobal(item)
                                                 : OnLocal(item);
      if (!ok) return Finish();
    }
    offset_ = bytes_.size();
    if (!open_.empty()) {
      Fail("collection not closed");
    } else if (result_.collections.empty()) {
      Fail("no top-level collection");
    } else if (uses_report_ids_ && first_unnumbered_) {
      offset_ = *first_unnumbered_;
      Fail("main item without a report ID in a descriptor that uses report IDs");
    }
    return Finish();
  }

 private:
  bool Fail(const char* message) {
    result_.error = message;
    result_.error_offset = offset_;
    return false;
  }

  HidDescriptorParse Finish() {
    if (!result_.ok()) result_.collections.clear();
    return std::move(result_);
  }

  bool ReadItem(Item& item) {
    const uint8_t prefix = bytes_[pos_];
    if (prefix == kLongItemPrefix) {
      if (bytes_.size() - pos_ < 3) return Fail("long item runs past the end");
      const size_t data_size = bytes_[pos_ + 1];
      if (bytes_.size() - pos_ - 3 < data_size) return Fail("long item runs past the end");
      pos_ += 3 + data_size;
      item.type = kReservedItem;
      return true;
    }
    static constexpr std::array<uint8_t, 4> kSizes{0, 1, 2, 4};
    item.size = kSizes[prefix & 0x03];
    item.type = (prefix >> 2) & 0x03;
    item.tag = prefix >> 4;
    if (item.type == kReservedItem) return Fail("reserved item type");
    if (bytes_.size() - pos_ - 1 < item.size) return Fail("item runs past the end");
    for (size_t i = 0; i < item.size; ++i) {
      item.udata |= uint32_t{bytes_[pos_ + 1 + i]} << (8 * i);
    }
    switch (item.size) {
      case 1:
        item.sdata = static_cast<int8_t>(item.udata);
        break;
      case 2:
        item.sdata = static_cast<int16_t>(item.udata);
        break;
      case 4:
        item.sdata = static_cast<int32_t>(item.udata);
        break;
      default:
        break;
    }
    pos_ += 1 + item.size;
    return true;
  }

  bool OnGlobal(const Item& item) {
    switch (item.tag) {
      case kUsagePageTag:
        if (item.udata > 0xFFFF) return Fail("usage page wider than 16 bits");
        globals_.usage_page = static_cast<uint16_t>(item.udata);
        return true;
      case kLogicalMinTag:
        globals_.logical_min = item.sdata;
        return true;
      case kLogicalMaxTag:
        globals_.logical_max = item.sdata;
        return true;
      case kPhysicalMinTag:
        globals_.physical_min = item.sdata;
        return true;
      case kPhysicalMaxTag:
        globals_.physical_max = item.sdata;
        return true;
      case kUnitExponentTag:
        globals_.unit_exp = item.udata;
        return true;
      case kUnitTag:
        globals_.unit = item.udata;
        return true;
      case kReportSizeTag:
        if (item.udata > kHidMaxReportSize) return Fail("report size over 256 bits");
        globals_.report_size = item.udata;
        return true;
      case kReportIdTag:
        if (item.udata == 0 || item.udata > 0xFF) return Fail("report ID outside 1 to 255");
        globals_.report_id = static_cast<uint8_t>(item.udata);
        uses_report_ids_ = true;
        return true;
      case kReportCountTag:
        if (item.udata > kHidMaxReportCount) return Fail("report count over 65535");
        globals_.report_count = item.udata;
        return true;
      case kPushTag:
        if (stack_depth_ == stack_.size()) return Fail("push nested too deep");
        stack_[stack_depth_++] = globals_;
        return true;
      case kPopTag:
        if (stack_depth_ == 0) return Fail("pop without push");
        globals_ = stack_[--stack_depth_];
        return true;
      default:
        return Fail("unknown global item");
    }
  }

  bool OnLocal(const Item& item) {
    const RawUsage usage{item.udata, item.size == 4};
    switch (item.tag) {
      case kUsageTag:
        return AddUsage(UsageEntry{usage, usage, false});
      case kUsageMinTag:
        if (pending_min_) return Fail("usage minimum without maximum");
        pending_min_ = usage;
        return CompleteRange();
      case kUsageMaxTag:
        if (pending_max_) return Fail("usage maximum without minimum");
        pending_max_ = usage;
        return CompleteRange();
      case kDelimiterTag:
        if (item.udata == 1) {
          if (in_delimiter_) return Fail("delimiter opened twice");
          in_delimiter_ = true;
          delimiter_kept_ = false;
          return true;
        }
        if (item.udata == 0) {
          if (!in_delimiter_) return Fail("delimiter closed without open");
          in_delimiter_ = false;
          return true;
        }
        return Fail("delimiter neither opens nor closes");
      default:
        return true;  // string and designator indices name nothing the capabilities carry
    }
  }

  bool CompleteRange() {
    if (!pending_min_ || !pending_max_) return true;
    const UsageEntry entry{*pending_min_, *pending_max_, true};
    pending_min_.reset();
    pending_max_.reset();
    return AddUsage(entry);
  }

  bool AddUsage(const UsageEntry& entry) {
    if (in_delimiter_) {
      // Of a delimited set of aliases only the first usage counts.
      if (delimiter_kept_) return true;
      delimiter_kept_ = true;
    }
    if (usages_.size() == kHidMaxUsagesPerItem) return Fail("too many usages for one main item");
    usages_.push_back(entry);
    return true;
  }

  void ClearLocals() {
    usages_.clear();
    pending_min_.reset();
    pending_max_.reset();
    in_delimiter_ = false;
  }

  bool LocalsComplete() {
    if (pending_min_) return Fail("usage minimum without maximum");
    if (pending_max_) return Fail("usage maximum without minimum");
    if (in_delimiter_) return Fail("delimiter not closed");
    return true;
  }

  bool Resolve(const UsageEntry& entry, Usage& usage) {
    usage.page = entry.min.Page(globals_.usage_page);
    usage.min = entry.min.Id();
    usage.max = entry.max.Id();
    usage.is_range = entry.is_range;
    if (entry.max.Page(globals_.usage_page) != usage.page) {
      return Fail("usage range spans two usage pages");
    }
    if (usage.min > usage.max) return Fail("usage minimum above usage maximum");
    return true;
  }

  bool OnMain(const Item& item) {
    if (!LocalsComplete()) return false;
    bool ok = true;
    switch (item.tag) {
      case kInputTag:
        ok = OnReportItem(HidReportKind::kInput, item.udata);
        break;
      case kOutputTag:
        ok = OnReportItem(HidReportKind::kOutput, item.udata);
        break;
      case kFeatureTag:
        ok = OnReportItem(HidReportKind::kFeature, item.udata);
        break;
      case kCollectionTag:
        ok = OnCollection();
        break;
      case kEndCollectionTag:
        ok = OnEndCollection();
        break;
      default:
        return Fail("unknown main item");
    }
    ClearLocals();
    return ok;
  }

  bool OnCollection() {
    if (open_.size() == kHidMaxCollectionDepth) return Fail("collections nested too deep");
    OpenCollection node;
    if (!usages_.empty()) {
      Usage usage;
      if (!Resolve(usages_.front(), usage)) return false;
      node.usage_page = usage.page;
      node.usage = usage.min;
    }
    if (open_.empty()) {
      result_.collections.emplace_back();
      tlc_ = TopLevel{};
      HidCapabilities& caps = result_.collections.back();
      caps.usage_page = node.usage_page;
      caps.usage = node.usage;
      caps.link_collection_nodes = 1;
      node.index = 0;
    } else {
      HidCapabilities& caps = result_.collections.back();
      if (caps.link_collection_nodes == 0xFFFF) return Fail("too many collections");
      node.index = caps.link_collection_nodes++;
    }
    open_.push_back(node);
    return true;
  }

  bool OnEndCollection() {
    if (open_.empty()) return Fail("end collection without collection");
    open_.pop_back();
    if (open_.empty()) FinishTopLevel();
    return true;
  }

  void FinishTopLevel() {
    HidCapabilities& caps = result_.collections.back();
    for (size_t kind = 0; kind < caps.reports.size(); ++kind) {
      if (!tlc_.has_items[kind]) continue;
      const uint32_t bits = *std::max_element(tlc_.bits[kind].begin(), tlc_.bits[kind].end());
      caps.reports[kind].report_byte_length = static_cast<uint16_t>((bits + 7) / 8 + 1);
      caps.reports[kind].data_indices = static_cast<uint16_t>(tlc_.next_data_index[kind]);
    }
  }

  bool OnReportItem(HidReportKind kind, uint32_t data) {
    if (open_.empty()) return Fail("main item outside a collection");
    const size_t k = static_cast<size_t>(kind);
    const uint8_t id = globals_.report_id;
    const uint32_t bits = globals_.report_size * globals_.report_count;
    if (bits == 0) return true;  // occupies nothing
    if (id == 0 && !first_unnumbered_) first_unnumbered_ = offset_;
    uint32_t& report_bits = tlc_.bits[k][id];
    if (bits > kMaxReportBits - report_bits) return Fail("report longer than 65534 bytes");
    report_bits += bits;
    const auto collection_number = static_cast<uint16_t>(result_.collections.size());
    if (report_owner_[id] != 0 && report_owner_[id] != collection_number) {
      return Fail("report ID used by two top-level collections");
    }
    report_owner_[id] = collection_number;
    tlc_.has_items[k] = true;
    return AddCaps(kind, data);
  }

  // One capability per usage entry; a variable item hands its fields to the entries in order.
  bool AddCaps(HidReportKind kind, uint32_t data) {
    const bool is_array = (data & kVariableBit) == 0;
    const bool is_button = is_array || globals_.report_size == 1;
    uint32_t fields_left = globals_.report_count;
    for (size_t i = 0; i < usages_.size() && fields_left > 0; ++i) {
      Usage usage;
      if (!Resolve(usages_[i], usage)) return false;
      uint32_t fields = globals_.report_count;
      if (!is_array) {
        const uint32_t span = uint32_t{usage.max} - usage.min + 1u;
        const bool last = i + 1 == usages_.size();
        fields = last ? fields_left : std::min(span, fields_left);
        if (fields < span) usage.max = static_cast<uint16_t>(usage.min + fields - 1);
        fields_left -= fields;
      }
      HidCapsCommon common;
      if (!FillCommon(kind, data, usage, fields, common)) return false;
      HidCapabilities& caps = result_.collections.back();
      if (is_button) {
        caps[kind].buttons.push_back(HidButtonCaps{common});
      } else {
        HidValueCaps value{common};
        value.bit_size = static_cast<uint16_t>(globals_.report_size);
        value.has_null = (data & kNullStateBit) != 0;
        value.logical_min = globals_.logical_min;
        value.logical_max = globals_.logical_max;
        value.physical_min = globals_.physical_min;
        value.physical_max = globals_.physical_max;
        value.units = globals_.unit;
        value.units_exp = globals_.unit_exp;
        caps[kind].values.push_back(value);
      }
    }
    return true;
  }

  bool FillCommon(HidReportKind kind, uint32_t data, const Usage& usage, uint32_t fields,
                  HidCapsCommon& common) {
    uint32_t& next_index = tlc_.next_data_index[static_cast<size_t>(kind)];
    const uint32_t indices = uint32_t{usage.max} - usage.min + 1u;
    // The count of a report kind's indices is 16 bits wide, as in the system's HIDP_CAPS.
    if (indices > 0xFFFFu - next_index) return Fail("more than 65535 data indices");
    const OpenCollection& link = open_.back();
    common.report_id = globals_.report_id;
    common.usage_page = usage.page;
    common.is_range = usage.is_range;
    common.usage_min = usage.min;
    common.usage_max = usage.max;
    common.data_index_min = static_cast<uint16_t>(next_index);
    common.data_index_max = static_cast<uint16_t>(next_index + indices - 1);
    common.link_collection = link.index;
    common.link_usage_page = link.usage_page;
    common.link_usage = link.usage;
    common.bit_field = static_cast<uint16_t>(data & 0xFFFF);
    common.is_absolute = (data & kRelativeBit) == 0;
    common.report_count = static_cast<uint16_t>(fields);
    next_index += indices;
    return true;
  }

  // What is counted per top-level collection while it is open.
  struct TopLevel {
    std::array<std::array<uint32_t, 256>, 3> bits{};  // per report kind and report ID
    std::array<bool, 3> has_items{};
    std::array<uint32_t, 3> next_data_index{};
  };

  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
  size_t offset_ = 0;  // start of the item being handled
  HidDescriptorParse result_;

  Globals globals_;
  std::array<Globals, kHidMaxPushDepth> stack_{};
  size_t stack_depth_ = 0;

  std::vector<UsageEntry> usages_;
  std::optional<RawUsage> pending_min_;
  std::optional<RawUsage> pending_max_;
  bool in_delimiter_ = false;
  bool delimiter_kept_ = false;

  std::vector<OpenCollection> open_;
  TopLevel tlc_;
  std::array<uint16_t, 256> report_owner_{};  // top-level collection number + 1, 0 = unused
  bool uses_report_ids_ = false;
  std::optional<size_t> first_unnumbered_;
};

}  // namespace

HidDescriptorParse ParseHidReportDescriptor(std::span<const uint8_t> descriptor) {
  return Parser(descriptor).Run();
}

}  // namespace port
