/*
 * Feeds HID report descriptors to the parser and compares the outcome with tables written by hand.
 * Parse wraps the parser call; Flatten then turns the button and value capabilities of one
 * top-level collection into Cap rows, and Summarise reduces the collection to its lengths and
 * counts, so both can be compared with ==. The descriptors are either recorded devices from the
 * fixtures header, inline byte lists that exercise a single rule, or broken ones, many of them put
 * together with InCollection, Repeat and Concat. Refusals are judged by the error offset as well
 * as by ok().
 */
#include "platform/hid_descriptor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "platform/hid_descriptor_fixtures.h"

namespace port {
namespace {

constexpr auto kIn = HidReportKind::kInput;
constexpr auto kOut = HidReportKind::kOutput;
constexpr auto kFeat = HidReportKind::kFeature;

// One capability flattened into a table row; value-only columns stay 0 for buttons.
struct Cap {
  HidReportKind kind;
  // In the tables below, array items and 1-bit variable items come out as buttons and wider
  // variable items as values: the 16-bit consumer array is 'B', the mouse's 8-bit X is 'V'.
  char type;  // 'B' button, 'V' value
  uint8_t id;
  uint16_t page, min, max;
  bool range;
  // Data indices start at 0 for each report kind. A button range takes one per usage, so the
  // keyboard's usages 0x00-0x65 follow the eight modifiers as 8..109. A value usage takes a single
  // index even when it fills several fields.
  uint16_t index_min, index_max;
  // link is the number of the enclosing collection, with the top-level one as 0, and the other two
  // are that collection's own usage. They are 0 when the collection was opened without a usage, as
  // in the motion controller's logical collections.
  uint16_t link, link_page, link_usage;
  // bit_field is the data of the main item: 0x02 is variable and absolute, 0x06 variable and
  // relative, 0x00 an array. count is the number of fields this capability covers, which can be
  // less than the item's Report Count when several usages share it.
  uint16_t bit_field, count;
  bool absolute;
  uint16_t size = 0;
  int32_t lmin = 0, lmax = 0, pmin = 0, pmax = 0;
  bool operator==(const Cap&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Cap.
// The int casts keep 8-bit numbers from being printed as characters, and std::dec is needed after
// each hex part because std::hex stays in force.
void PrintTo(const Cap& c, std::ostream* os) {
  *os << "{kind " << int(c.kind) << " " << c.type << " id " << int(c.id) << " usage " << std::hex
      << c.page << ":" << c.min << "-" << c.max << (c.range ? " range" : "") << std::dec
      << " index " << c.index_min << "-" << c.index_max << " link " << c.link << " (" << std::hex
      << c.link_page << ":" << c.link_usage << ") bits " << c.bit_field << std::dec << " count "
      << c.count << (c.absolute ? " abs" : " rel") << " size " << c.size << " logical " << c.lmin
      << ".." << c.lmax << " physical " << c.pmin << ".." << c.pmax << "}";
}

// Fills the columns that buttons and values share. The initialisers are positional, so their order
// must follow the fields of Cap; the columns from size on keep their defaults.
Cap Row(HidReportKind kind, const HidCapsCommon& c, char type) {
  return Cap{kind,
             type,
             c.report_id,
             c.usage_page,
             c.usage_min,
             c.usage_max,
             c.is_range,
             c.data_index_min,
             c.data_index_max,
             c.link_collection,
             c.link_usage_page,
             c.link_usage,
             c.bit_field,
             c.report_count,
             c.is_absolute};
}

// Rows are grouped by kind in the order input, output, feature, and within a kind all buttons come
// before all values. Expected tables must use this order, even where a descriptor mixes the two.
std::vector<Cap> Flatten(const HidCapabilities& caps) {
  std::vector<Cap> rows;
  for (HidReportKind kind : {kIn, kOut, kFeat}) {
    for (const HidButtonCaps& b : caps[kind].buttons)
      rows.push_back(Row(kind, b, 'B'));
    for (const HidValueCaps& v : caps[kind].values) {
      Cap row = Row(kind, v, 'V');
      row.size = v.bit_size;
      row.lmin = v.logical_min;
      row.lmax = v.logical_max;
      row.pmin = v.physical_min;
      row.pmax = v.physical_max;
      rows.push_back(row);
    }
  }
  return rows;
}

struct Summary {
  uint16_t usage_page, usage, link_nodes;
  // Whole bytes including one for the report ID, which is counted even when the descriptor uses no
  // IDs: the keyboard's 64 input bits give 8 + 1 = 9. A kind without reports has length 0.
  uint16_t in_length, out_length, feature_length;
  uint16_t in_indices, out_indices, feature_indices;
  bool operator==(const Summary&) const = default;
};

Summary Summarise(const HidCapabilities& c) {
  return Summary{c.usage_page,
                 c.usage,
                 c.link_collection_nodes,
                 c[kIn].report_byte_length,
                 c[kOut].report_byte_length,
                 c[kFeat].report_byte_length,
                 c[kIn].data_indices,
                 c[kOut].data_indices,
                 c[kFeat].data_indices};
}

HidDescriptorParse Parse(std::span<const uint8_t> bytes) {
  return ParseHidReportDescriptor(bytes);
}
// Lets tests pass a braced byte list, which does not convert to a span by itself. The list's array
// lives until the end of the calling expression, so the span stays valid during the parse.
HidDescriptorParse Parse(std::initializer_list<uint8_t> bytes) {
  return ParseHidReportDescriptor(std::span(bytes.begin(), bytes.size()));
}

// Expected values worked out by hand from the HID class definition's rules.
struct FixtureCase {
  const char* name;
  // Only a view; the fixture arrays have static storage, so it stays valid for as long as the
  // tests run.
  std::span<const uint8_t> descriptor;
  Summary summary;
  std::vector<Cap> caps;
};

// Constant fields and variable fields without usages add to the length but give no row and no
// index. For the mouse, 3 buttons + 5 padding + 2 x 8 position bits make 3 bytes, plus the ID byte
// 4, while its indices are 3 + 2 = 5. For the motion controller, 21 buttons, the trigger, three
// accelerometer axes and one gyro usage covering 3 fields give 21 + 1 + 3 + 1 = 26 input indices.
std::vector<FixtureCase> FixtureCases() {
  return {
      {"boot keyboard",
       fixtures::kBootKeyboard,
       // input 8 + 8 + 6x8 bits, output 5 + 3 bits, each + the report ID byte
       {0x01, 0x06, 1, 9, 2, 0, 110, 5, 0},
       {
           {kIn, 'B', 0, 0x07, 0xE0, 0xE7, true, 0, 7, 0, 0x01, 0x06, 0x02, 8, true},
           {kIn, 'B', 0, 0x07, 0x00, 0x65, true, 8, 109, 0, 0x01, 0x06, 0x00, 6, true},
           {kOut, 'B', 0, 0x08, 0x01, 0x05, true, 0, 4, 0, 0x01, 0x06, 0x02, 5, true},
       }},
      {"boot mouse",
       fixtures::kBootMouse,
       {0x01, 0x02, 2, 4, 0, 0, 5, 0, 0},
       {
           {kIn, 'B', 0, 0x09, 0x01, 0x03, true, 0, 2, 1, 0x01, 0x01, 0x02, 3, true},
           {kIn,  'V',  0,    0x01, 0x30,  0x30, false, 3,   3, 1,
            0x01, 0x01, 0x06, 1,    false, 8,    -127,  127, 0, 0},
           {kIn,  'V',  0,    0x01, 0x31,  0x31, false, 4,   4, 1,
            0x01, 0x01, 0x06, 1,    false, 8,    -127,  127, 0, 0},
       }},
      {"PS3 motion controller",
       fixtures::kPs3MotionController,
       // 48-byte reports of every kind; collections: application, 4 logical, 1 physical
       {0x01, 0x04, 6, 49, 49, 49, 26, 1, 4},
       {
           {kIn, 'B', 1, 0x09, 0x01, 0x15, true, 0, 20, 1, 0, 0, 0x02, 21, true},
           {kIn, 'V', 1,    0x01, 0x30, 0x30, false, 21,  21, 2,
            0,   0,   0x02, 1,    true, 8,    0,     255, 0,  255},
           // Physical Maximum 0xFFFF in two bytes is signed: -1
           {kIn, 'V', 1,    0x01, 0x33, 0x33, false, 22,    22, 1,
            0,   0,   0x02, 1,    true, 16,   0,     65535, 0,  -1},
           {kIn, 'V', 1,    0x01, 0x34, 0x34, false, 23,    23, 1,
            0,   0,   0x02, 1,    true, 16,   0,     65535, 0,  -1},
           {kIn, 'V', 1,    0x01, 0x35, 0x35, false, 24,    24, 1,
            0,   0,   0x02, 1,    true, 16,   0,     65535, 0,  -1},
           {kIn, 'V', 1,    0x01, 0x01, 0x01, false, 25,    25, 1,
            0,   0,   0x02, 3,    true, 16,   0,     65535, 0,  -1},
           {kOut, 'V', 1,    0xFF00, 0x01, 0x01, false, 0,   0, 1,
            0,    0,   0x02, 48,     true, 8,    0,     255, 0, 255},
           {kFeat, 'V', 0x01, 0xFF00, 0x01, 0x01, false, 0,   0, 1,
            0,     0,   0x02, 48,     true, 8,    0,     255, 0, 255},
           {kFeat, 'V', 0x02, 0xFF00, 0x01, 0x01, false, 1,   1, 3,
            0,     0,   0x02, 48,     true, 8,    0,     255, 0, 255},
           {kFeat, 'V', 0xEE, 0xFF00, 0x01, 0x01, false, 2,   2, 4,
            0,     0,   0x02, 48,     true, 8,    0,     255, 0, 255},
           {kFeat, 'V', 0xEF, 0xFF00, 0x01, 0x01, false, 3,   3, 5,
            0,     0,   0x02, 48,     true, 8,    0,     255, 0, 255},
       }},
  };
}

TEST(HidDescriptorTest, RealDevicesGiveTheCapabilitiesWorkedOutByHand) {
  for (const FixtureCase& c : FixtureCases()) {
    SCOPED_TRACE(c.name);
    const HidDescriptorParse parse = Parse(c.descriptor);
    ASSERT_TRUE(parse.ok()) << parse.error << " at " << parse.error_offset;
    // Stops the test here on a mismatch, since collections[0] is read next.
    ASSERT_EQ(parse.collections.size(), 1u);
    const Summary s = Summarise(parse.collections[0]);
    // Summary has no printer of its own, so its numbers are streamed by hand, all in decimal.
    EXPECT_EQ(s, c.summary) << "usage " << s.usage_page << ":" << s.usage << " nodes "
                            << s.link_nodes << " lengths " << s.in_length << "/" << s.out_length
                            << "/" << s.feature_length << " indices " << s.in_indices << "/"
                            << s.out_indices << "/" << s.feature_indices;
    EXPECT_EQ(Flatten(parse.collections[0]), c.caps);
  }
}

// One hidraw node hands over every top-level collection of an interface; Windows makes each its
// own interface, with its own report lengths, data indices and link collections.
TEST(HidDescriptorTest, AMultiCollectionInterfaceGivesEachCollectionItsOwnCapabilities) {
  const HidDescriptorParse parse = Parse(fixtures::kHoltekKeyboardInterface1);
  ASSERT_TRUE(parse.ok()) << parse.error << " at " << parse.error_offset;
  const struct {
    Summary summary;
    std::vector<Cap> caps;
  } expected[] = {
      // 3 bits and 5 bits of padding: one byte after the ID
      {{0x01, 0x80, 1, 2, 0, 0, 3, 0, 0},
       {{kIn, 'B', 1, 0x01, 0x81, 0x83, true, 0, 2, 0, 0x01, 0x80, 0x02, 3, true}}},
      // one 16-bit array field that can name any of 0x3000 usages
      {{0x0C, 0x01, 1, 3, 0, 0, 0x3000, 0, 0},
       {{kIn, 'B', 2, 0x0C, 0x0000, 0x2FFF, true, 0, 0x2FFF, 0, 0x0C, 0x01, 0x00, 1, true}}},
      // 56 bits: the first range takes its 8 fields, the last one the 48 left
      {{0x01, 0x06, 1, 8, 0, 0, 56, 0, 0},
       {{kIn, 'B', 3, 0x07, 0xE0, 0xE7, true, 0, 7, 0, 0x01, 0x06, 0x02, 8, true},
        {kIn, 'B', 3, 0x07, 0x00, 0x2F, true, 8, 55, 0, 0x01, 0x06, 0x02, 48, true}}},
      {{0x01, 0x06, 1, 8, 0, 0, 56, 0, 0},
       {{kIn, 'B', 4, 0x07, 0x30, 0x67, true, 0, 55, 0, 0x01, 0x06, 0x02, 56, true}}},
  };
  // Must be fatal, because the loop indexes both lists with the same i.
  ASSERT_EQ(parse.collections.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Summarise(parse.collections[i]), expected[i].summary);
    EXPECT_EQ(Flatten(parse.collections[i]), expected[i].caps);
  }
  // Both ranges of the third collection are on page 7, so their fields add up: 8 + 48 = 56.
  EXPECT_EQ(MaxUsageListLength(parse.collections[2], kIn, 0x07), 56u);
}

// The result counts fields that can report a usage at the same time, not usages: the key array
// names 102 usages but has only 6 slots.
TEST(HidDescriptorTest, MaxUsageListLengthCountsButtonFieldsPerPage) {
  const HidDescriptorParse parse = Parse(fixtures::kBootKeyboard);
  ASSERT_TRUE(parse.ok());
  const HidCapabilities& caps = parse.collections[0];
  EXPECT_EQ(MaxUsageListLength(caps, kIn, 0x07), 14u);  // 8 modifier bits + 6 array slots
  // Page 0 does not restrict the count to one page. The keyboard's input buttons are all on page
  // 7, so the result is the same.
  EXPECT_EQ(MaxUsageListLength(caps, kIn, 0), 14u);
  // The LED page occurs only in the output report, so the input count is 0.
  EXPECT_EQ(MaxUsageListLength(caps, kIn, 0x08), 0u);
  EXPECT_EQ(MaxUsageListLength(caps, kOut, 0x08), 5u);
}

// Each fixture ends with the End Collection of its only top-level collection. Any shorter prefix
// therefore cuts an item in two, leaves a collection open or, for n = 0, is empty. The loop stops
// before the full size, which is valid.
TEST(HidDescriptorTest, EveryTruncationIsRefused) {
  for (const FixtureCase& c : FixtureCases()) {
    for (size_t n = 0; n < c.descriptor.size(); ++n) {
      const HidDescriptorParse parse = Parse(c.descriptor.first(n));
      EXPECT_FALSE(parse.ok()) << c.name << " cut to " << n << " bytes";
      EXPECT_TRUE(parse.collections.empty());
      // The offset may equal n, since an unclosed collection is reported at the end of the input.
      EXPECT_LE(parse.error_offset, n);
    }
  }
}

// Report byte lengths: the largest report of each kind plus the ID byte, per top-level collection.
TEST(HidDescriptorTest, ReportLengthsAndCollectionsFollowReportIdsAndTopLevelCollections) {
  const HidDescriptorParse parse = Parse({
      0x06, 0x00, 0xFF,                                // Usage Page (vendor)
      0x09, 0x01,                                      // Usage (1)
      0xA1, 0x01,                                      // Collection (Application)
      0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08,        // logical 0..255, 8-bit fields
      0x85, 0x87, 0x95, 0x04, 0x09, 0x01, 0xB1, 0x02,  // feature 0x87: 4 bytes
      0x85, 0x93, 0x95, 0x28, 0x09, 0x01, 0xB1, 0x02,  // feature 0x93: 40 bytes
      0x85, 0x97, 0x95, 0x28, 0x09, 0x01, 0xB1, 0x02,  // feature 0x97: 40 bytes
      0xC0,                                            // End Collection
      0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01,              // Consumer Control collection
      0x85, 0x01, 0x75, 0x10, 0x95, 0x02,              // report 1: 2 x 16 bits
      0x19, 0x00, 0x2A, 0x3C, 0x02, 0x81, 0x00,        // Input (Array) of usages 0..0x23C
      0xC0,
  });
  ASSERT_TRUE(parse.ok()) << parse.error << " at " << parse.error_offset;
  ASSERT_EQ(parse.collections.size(), 2u);

  const HidCapabilities& bridge = parse.collections[0];
  // The feature reports hold 4, 40 and 40 bytes, so the length is 40 + 1 = 41, the largest and not
  // the sum.
  EXPECT_EQ(Summarise(bridge), (Summary{0xFF00, 0x01, 1, 0, 0, 41, 0, 0, 3}));
  ASSERT_EQ(bridge[kFeat].values.size(), 3u);
  EXPECT_EQ(bridge[kFeat].values[0].report_id, 0x87);
  EXPECT_EQ(bridge[kFeat].values[0].report_count, 4);
  EXPECT_EQ(bridge[kFeat].values[1].report_id, 0x93);
  EXPECT_EQ(bridge[kFeat].values[2].report_id, 0x97);

  // Indices, link collections and lengths start again in the second collection.
  const HidCapabilities& consumer = parse.collections[1];
  // Two 16-bit slots are 4 bytes, plus the ID byte 5. Usages 0..0x23C take 0x23D indices, although
  // only two of them fit in one report.
  EXPECT_EQ(Summarise(consumer), (Summary{0x0C, 0x01, 1, 5, 0, 0, 0x23D, 0, 0}));
  EXPECT_EQ(Flatten(consumer), (std::vector<Cap>{{kIn, 'B', 1, 0x0C, 0x000, 0x23C, true, 0, 0x23C,
                                                  0, 0x0C, 0x01, 0x00, 2, true}}));
}

// Usages are handed to fields in order, one field each. A surplus field goes to the last usage and
// a surplus usage is lost: with usages 1..8 and then 0x40 on 3 fields, the row is 1..3 and 0x40
// never appears.
TEST(HidDescriptorTest, UsagesAreSpreadOverTheFieldsOfAVariableItem) {
  struct Case {
    const char* name;
    std::vector<uint8_t> usages;  // local items before Input (Data,Var,Abs)
    // Report Count of the main item, that is, the number of fields the usages are spread over.
    uint8_t count;
    std::vector<Cap> caps;
  };
  const std::vector<Case> cases = {
      {"last usage takes the fields left",
       {0x09, 0x30, 0x09, 0x31},
       3,
       {{kIn, 'V', 0, 1, 0x30, 0x30, false, 0, 0, 0, 1, 2, 0x02, 1, true, 8, 0, 100, 0, 0},
        {kIn, 'V', 0, 1, 0x31, 0x31, false, 1, 1, 0, 1, 2, 0x02, 2, true, 8, 0, 100, 0, 0}}},
      {"usages beyond the fields are dropped",
       {0x09, 0x30, 0x09, 0x31, 0x09, 0x32},
       2,
       {{kIn, 'V', 0, 1, 0x30, 0x30, false, 0, 0, 0, 1, 2, 0x02, 1, true, 8, 0, 100, 0, 0},
        {kIn, 'V', 0, 1, 0x31, 0x31, false, 1, 1, 0, 1, 2, 0x02, 1, true, 8, 0, 100, 0, 0}}},
      {"a range longer than the fields is cut",
       {0x19, 0x01, 0x29, 0x08, 0x09, 0x40},
       3,
       {{kIn, 'V', 0, 1, 0x01, 0x03, true, 0, 2, 0, 1, 2, 0x02, 3, true, 8, 0, 100, 0, 0}}},
      {"a 4-byte usage carries its own page; a short one takes the page of the main item",
       {0x0B, 0xE9, 0x00, 0x0C, 0x00, 0x09, 0x31},
       2,
       {{kIn, 'V', 0, 0x0C, 0xE9, 0xE9, false, 0, 0, 0, 1, 2, 0x02, 1, true, 8, 0, 100, 0, 0},
        {kIn, 'V', 0, 1, 0x31, 0x31, false, 1, 1, 0, 1, 2, 0x02, 1, true, 8, 0, 100, 0, 0}}},
      {"of delimited aliases only the first counts",
       {0xA9, 0x01, 0x09, 0x30, 0x09, 0x38, 0xA9, 0x00, 0x09, 0x31},
       2,
       {{kIn, 'V', 0, 1, 0x30, 0x30, false, 0, 0, 0, 1, 2, 0x02, 1, true, 8, 0, 100, 0, 0},
        {kIn, 'V', 0, 1, 0x31, 0x31, false, 1, 1, 0, 1, 2, 0x02, 1, true, 8, 0, 100, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Opens a collection with usage 1:2 and sets 8-bit fields with logical 0..100. No physical
    // limits are given, so both are expected as 0.
    std::vector<uint8_t> d = {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x05, 0x07,  // page 7 for now
                              0x15, 0x00, 0x25, 0x64, 0x75, 0x08, 0x95, c.count};
    d.insert(d.end(), c.usages.begin(), c.usages.end());
    // The page changes after the usages were read. Short usages must come out on page 1; if they
    // took the page in force when they were read, the rows would show 7.
    d.insert(d.end(), {0x05, 0x01, 0x81, 0x02, 0xC0});  // page 1 when the main item comes
    const HidDescriptorParse parse = Parse(d);
    ASSERT_TRUE(parse.ok()) << parse.error << " at " << parse.error_offset;
    EXPECT_EQ(Flatten(parse.collections[0]), c.caps);
  }
}

// Push saves the global items and Pop brings them back, so the 0..1023 range and the 16-bit size
// set in between must not reach the X field.
TEST(HidDescriptorTest, PushPopAndLongItemsKeepTheGlobalState) {
  const HidDescriptorParse parse = Parse({
      0x05, 0x01, 0x09, 0x02, 0xA1, 0x01,        // Generic Desktop, Mouse, Application
      0x15, 0x81, 0x25, 0x7F, 0x75, 0x08,        // logical -127..127, 8 bits
      0xA4,                                      // Push
      0x15, 0x00, 0x26, 0xFF, 0x03, 0x75, 0x10,  // logical 0..1023, 16 bits
      0xFE, 0x02, 0xF0, 0x75, 0x20,              // long item whose data looks like Report Size
      0xB4,                                      // Pop
      0x95, 0x01, 0x09, 0x30, 0x81, 0x06,        // X, relative
      0xC0,
  });
  ASSERT_TRUE(parse.ok()) << parse.error << " at " << parse.error_offset;
  EXPECT_EQ(Flatten(parse.collections[0]),
            (std::vector<Cap>{
                {kIn, 'V', 0, 1, 0x30, 0x30, false, 0, 0, 0, 1, 2, 0x06, 1, false, 8, -127, 127}}));
  // One 8-bit field plus the ID byte. With the 16-bit size still in force it would be 3.
  EXPECT_EQ(parse.collections[0][kIn].report_byte_length, 2);
}

// Collection wrapper for the error cases: Generic Desktop / Application ... End Collection.
std::vector<uint8_t> InCollection(std::initializer_list<uint8_t> body) {
  // These six bytes come before the body, so its first item is at offset 6. The offsets in the
  // error table rely on this; a longer prefix would shift them all.
  std::vector<uint8_t> d = {0x05, 0x01, 0x09, 0x00, 0xA1, 0x01};
  d.insert(d.end(), body);
  d.push_back(0xC0);
  return d;
}

std::vector<uint8_t> Repeat(std::initializer_list<uint8_t> item, size_t times) {
  std::vector<uint8_t> d;
  for (size_t i = 0; i < times; ++i)
    d.insert(d.end(), item);
  return d;
}

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> d;
  for (const auto& p : parts)
    d.insert(d.end(), p.begin(), p.end());
  return d;
}

TEST(HidDescriptorTest, MalformedDescriptorsAreRefusedWithTheOffendingItem) {
  struct Case {
    std::string name;
    std::vector<uint8_t> descriptor;
    // Where the offending item starts, counted from the start of the whole descriptor. An unclosed
    // collection has no such item and is reported at the end of the input.
    size_t offset;
  };
  // Some faults show only later than the item that causes them. A usage minimum without a maximum
  // is reported at the main item, 6 + 6 = 12. A main item without a report ID is wrong only once
  // an ID follows, yet the offset points back to that main item. A report ID used twice is
  // reported at the second collection's main item: the first collection is 17 bytes long and the
  // item is 14 bytes into the next. The depth rows pin the limits: the 17th Push, at 4 + 16 = 20,
  // and the 33rd Collection, at 32 x 2 = 64, are the first refused.
  const std::vector<Case> cases = {
      {"empty", {}, 0},
      {"short item cut", {0x05, 0x01, 0x06, 0x00}, 2},
      {"long item cut", {0xFE, 0x04, 0x00, 0x01, 0x02}, 0},
      {"long item header cut", {0xFE, 0x04}, 0},
      {"reserved item type", InCollection({0x0C}), 6},
      {"unknown main item", InCollection({0xD0}), 6},
      {"unknown global item", InCollection({0xC4}), 6},
      {"main item outside a collection", {0x75, 0x08, 0x95, 0x01, 0x09, 0x01, 0x81, 0x02}, 6},
      {"end collection without collection", {0xC0}, 0},
      {"collection not closed", {0x09, 0x01, 0xA1, 0x01}, 4},
      {"pop without push", InCollection({0xB4}), 6},
      {"report ID 0", InCollection({0x85, 0x00}), 6},
      {"report ID above 255", InCollection({0x86, 0x00, 0x01}), 6},
      {"report size over 256 bits", InCollection({0x76, 0x01, 0x01}), 6},
      {"usage page over 16 bits", InCollection({0x07, 0x00, 0x00, 0x01, 0x00}), 6},
      {"usage minimum without maximum",
       InCollection({0x19, 0x01, 0x75, 0x01, 0x95, 0x01, 0x81, 0x02}), 12},
      {"usage maximum without minimum",
       InCollection({0x29, 0x01, 0x75, 0x01, 0x95, 0x01, 0x81, 0x02}), 12},
      {"two usage minimums", InCollection({0x19, 0x01, 0x19, 0x02}), 8},
      {"usage minimum above maximum",
       InCollection({0x19, 0x05, 0x29, 0x01, 0x75, 0x01, 0x95, 0x01, 0x81, 0x02}), 14},
      {"usage range across pages",
       InCollection({0x1B, 0x01, 0x00, 0x09, 0x00, 0x2B, 0x03, 0x00, 0x0A, 0x00, 0x75, 0x01, 0x95,
                     0x01, 0x81, 0x02}),
       20},
      {"delimiter left open",
       InCollection({0xA9, 0x01, 0x09, 0x01, 0x75, 0x01, 0x95, 0x01, 0x81, 0x02}), 14},
      {"delimiter closed without open", InCollection({0xA9, 0x00}), 6},
      {"main item before the first report ID",
       InCollection(
           {0x75, 0x08, 0x95, 0x01, 0x09, 0x01, 0x81, 0x02, 0x85, 0x01, 0x09, 0x01, 0x81, 0x02}),
       12},
      {"report ID in two top-level collections",
       Concat({InCollection({0x85, 0x01, 0x75, 0x08, 0x95, 0x01, 0x09, 0x01, 0x81, 0x02}),
               InCollection({0x85, 0x01, 0x75, 0x08, 0x95, 0x01, 0x09, 0x01, 0xB1, 0x02})}),
       17 + 14},
      {"report longer than 65534 bytes",
       InCollection({0x76, 0x00, 0x01, 0x96, 0xFF, 0xFF, 0x09, 0x01, 0x81, 0x02}), 14},
      {"more than 65535 data indices in one item",
       InCollection({0x75, 0x08, 0x95, 0x01, 0x19, 0x00, 0x2A, 0xFF, 0xFF, 0x81, 0x00}), 15},
      {"more than 65535 data indices in two items",
       InCollection({0x75, 0x08, 0x95, 0x01, 0x19, 0x00, 0x2A, 0xFE, 0xFF, 0x81, 0x00, 0x09, 0x01,
                     0x81, 0x00}),
       19},
      {"push nested too deep", Concat({{0x05, 0x01, 0xA1, 0x01}, Repeat({0xA4}, 17)}), 20},
      {"collections nested too deep", Repeat({0xA1, 0x00}, 33), 64},
      {"too many usages for one main item",
       Concat({{0xA1, 0x01}, Repeat({0x09, 0x01}, kHidMaxUsagesPerItem + 1)}),
       2 + 2 * kHidMaxUsagesPerItem},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HidDescriptorParse parse = Parse(c.descriptor);
    EXPECT_FALSE(parse.ok());
    EXPECT_FALSE(parse.error.empty());
    // A refused descriptor gives no partial result, even when an earlier collection was complete.
    EXPECT_TRUE(parse.collections.empty());
    EXPECT_EQ(parse.error_offset, c.offset) << parse.error;
  }
}

TEST(HidDescriptorTest, DescriptorsLongerThanALengthFieldCanSayAreRefused) {
  // A valid collection filled up to the limit with long items, then one Push/Pop pair beyond it.
  std::vector<uint8_t> d = {0x09, 0x01, 0xA1, 0x01, 0xC0};
  while (kHidMaxDescriptorBytes - d.size() >= 3) {
    // A long item has a 3-byte header and a one-byte data length, so 255 data bytes are the most
    // it can hold. The last item is made shorter to end exactly at the limit.
    const size_t n = std::min<size_t>(255, kHidMaxDescriptorBytes - d.size() - 3);
    d.insert(d.end(), {0xFE, static_cast<uint8_t>(n), 0x00});
    d.insert(d.end(), n, 0xAA);
  }
  // The loop also ends with 1 or 2 bytes to spare, too few for another header. This makes sure
  // that the next check really runs at the limit, which is still accepted.
  ASSERT_EQ(d.size(), kHidMaxDescriptorBytes);
  EXPECT_TRUE(Parse(d).ok());
  // Push followed by Pop is valid by itself, so only the length can be the reason for the refusal.
  // The error is placed at the first byte past the limit.
  d.insert(d.end(), {0xA4, 0xB4});
  const HidDescriptorParse parse = Parse(d);
  EXPECT_FALSE(parse.ok());
  EXPECT_EQ(parse.error_offset, kHidMaxDescriptorBytes);
}

}  // namespace
}  // namespace port
