// The DirectShow / kernel-streaming backend. Wine has no capture devices, so the system side is
// checked for empty categories, COM left as found and gone devices; the filter wrappers are
// checked against a scripted COM object.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/ks.h"
#include "platform/ks_trace.h"
#include "platform/win32/com_apartment.h"
#include "platform/win32/fake_com_filter.h"
#include "platform/win32/ks_com_filter.h"
#include "platform/win32/ks_device_enum.h"
#include "platform/win32/ks_property_frame.h"

namespace port {
namespace {

using testing_support::FakeComFilter;

// Runs body on a new thread that first enters the given apartment, if any.
template <typename Body>
void OnThreadIn(std::optional<DWORD> apartment, Body body) {
  std::thread([&] {
    const bool entered = apartment && SUCCEEDED(CoInitializeEx(nullptr, *apartment));
    body();
    if (entered) CoUninitialize();
  }).join();
}

// The thread's apartment as CoInitializeEx finds it: S_OK none, S_FALSE the same one,
// RPC_E_CHANGED_MODE the other.
HRESULT ApartmentProbe(DWORD apartment) {
  const HRESULT hr = CoInitializeEx(nullptr, apartment);
  if (SUCCEEDED(hr)) CoUninitialize();
  return hr;
}

TEST(Win32KsBackendTest, EmptyCategoriesListNothingAndLeaveTheThreadsApartmentAsItWas) {
  const struct {
    const char* what;
    std::optional<DWORD> apartment;
    HRESULT probe_after;  // CoInitializeEx of a single-threaded apartment afterwards
  } threads[] = {
      {"no apartment", std::nullopt, S_OK},
      {"single-threaded", COINIT_APARTMENTTHREADED, S_FALSE},
      {"multithreaded", COINIT_MULTITHREADED, RPC_E_CHANGED_MODE},
  };
  const size_t live = LiveKsObjects();
  for (const auto& t : threads) {
    for (const Guid& category : {kCategoryVideoInput, kCategoryBdaReceiver}) {
      SCOPED_TRACE(t.what);
      OnThreadIn(t.apartment, [&] {
        std::vector<KsMoniker> devices(1);
        EXPECT_EQ(SystemKsBackend().EnumerateCategory(category, &devices), kSFalse);
        EXPECT_TRUE(devices.empty());
        EXPECT_EQ(ApartmentProbe(COINIT_APARTMENTTHREADED), t.probe_after);
      });
    }
  }
  EXPECT_EQ(LiveKsObjects(), live);
}

TEST(Win32KsBackendTest, BindingADeviceThatIsNotThereFails) {
  const std::string gone =
      R"(@device:pnp:\\?\usb#vid_1209&pid_0001&mi_00#6&1&0&0000#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\global)";
  const struct {
    std::string key;
    HResult hr;
  } cases[] = {
      {win32::MonikerKey(win32::ToGuid(kCategoryVideoInput), gone), kErrDeviceNotConnected},
      {win32::MonikerKey(win32::ToGuid(kCategoryBdaReceiver), gone), kErrDeviceNotConnected},
      {"/dev/video0", kEInvalidArg},  // not a key of this backend
      {"", kEInvalidArg},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    KsFilter* filter = reinterpret_cast<KsFilter*>(1);
    EXPECT_EQ(SystemKsBackend().BindFilter({u"Camera", u"path", c.key, ""}, &filter), c.hr);
    EXPECT_EQ(filter, nullptr);
  }
  EXPECT_EQ(ApartmentProbe(COINIT_APARTMENTTHREADED), S_OK);
}

TEST(Win32KsBackendTest, OnlyAStringVariantIsText) {
  VARIANT text;
  VariantInit(&text);
  text.vt = VT_BSTR;
  // A BSTR carries its length: the embedded terminator is part of the value.
  text.bstrVal = SysAllocStringLen(L"Cam\0era", 7);
  EXPECT_EQ(win32::VariantText(text), std::u16string(u"Cam\0era", 7));
  VariantClear(&text);

  VARIANT number;
  VariantInit(&number);
  number.vt = VT_I4;
  number.lVal = 0x1234;
  EXPECT_EQ(win32::VariantText(number), std::nullopt);

  VARIANT empty;
  VariantInit(&empty);
  EXPECT_EQ(win32::VariantText(empty), std::nullopt);
  empty.vt = VT_BSTR;
  empty.bstrVal = nullptr;
  EXPECT_EQ(win32::VariantText(empty), std::nullopt);
}

TEST(Win32KsBackendTest, KsPropertyReachesTheDriverAsSent) {
  FakeComFilter driver;
  uint32_t returned = 99;

  // The vendor sets pass one buffer as property and data: the driver still sees the property as
  // it was before it wrote its answer.
  std::vector<uint8_t> buffer(32, 0);
  PutKsProperty(buffer, kCategoryVideoInput, 0x1006, kKsPropertyGet);
  buffer[24] = 0x0A;
  const std::vector<uint8_t> sent = buffer;
  driver.answer = [](void* data, ULONG length, ULONG* out) {
    std::memset(data, 0x5A, length);
    *out = length;
    return S_OK;
  };
  EXPECT_EQ(win32::CallKsProperty(driver, buffer, buffer, &returned), kSOk);
  EXPECT_EQ(driver.property_seen, sent);
  EXPECT_EQ(driver.data_seen, buffer.data());
  EXPECT_EQ(driver.data_length_seen, 32u);
  EXPECT_EQ(returned, 32u);
  EXPECT_EQ(buffer, std::vector<uint8_t>(32, 0x5A));

  // The set-support query carries no data buffer.
  const auto node =
      MakeKspNode(kCategoryVideoInput, 0, kKsPropertySetSupport | kKsPropertyTopology, 3);
  driver.answer = [](void*, ULONG, ULONG* out) {
    *out = 0;
    return HRESULT_FROM_WIN32(ERROR_SET_NOT_FOUND);
  };
  EXPECT_EQ(win32::CallKsProperty(driver, node, {}, &returned), kErrSetNotFound);
  EXPECT_EQ(driver.property_seen, std::vector<uint8_t>(node.begin(), node.end()));
  EXPECT_EQ(driver.data_seen, nullptr);
  EXPECT_EQ(driver.data_length_seen, 0u);

  // A get without room says how much it needs; a success never claims more than the buffer.
  std::vector<uint8_t> small(4);
  driver.answer = [](void*, ULONG, ULONG* out) {
    *out = 64;
    return HRESULT_FROM_WIN32(ERROR_MORE_DATA);
  };
  EXPECT_EQ(win32::CallKsProperty(driver, node, small, &returned), kErrMoreData);
  EXPECT_EQ(returned, 64u);
  driver.answer = [](void*, ULONG, ULONG* out) {
    *out = 64;
    return S_OK;
  };
  EXPECT_EQ(win32::CallKsProperty(driver, node, small, &returned), kSOk);
  EXPECT_EQ(returned, 4u);

  // Shorter than a KSPROPERTY never reaches the driver.
  driver.property_seen.clear();
  EXPECT_EQ(win32::CallKsProperty(driver, std::span(node).first(23), small, &returned),
            kEInvalidArg);
  EXPECT_TRUE(driver.property_seen.empty());
  EXPECT_EQ(returned, 0u);
}

const GUID kPage = {0x71F96464, 0x78F3, 0x11D0, {0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56}};

TEST(Win32KsBackendTest, AFilterHandsOutItsInterfacesAndGivesEveryReferenceBack) {
  FakeComFilter com;
  com.node_types = {win32::ToGuid(kNodeTypeVideoCameraTerminal),
                    win32::ToGuid(kNodeTypeDevSpecific)};
  com.pages = {kPage};
  const size_t live = LiveKsObjects();
  {
    KsRef<KsFilter> filter;
    com.AddRef();  // the reference the wrapper takes over
    win32::WrapComFilter(win32::HoldMta(), &com, filter.Out());

    KsRef<KsControl> control;
    ASSERT_EQ(filter->QueryControl(control.Out()), kSOk);
    const auto node = MakeKspNode(kCategoryVideoInput, 1, kKsPropertyGet | kKsPropertyTopology, 1);
    std::vector<uint8_t> data(2);
    EXPECT_EQ(control->KsProperty(node, data, nullptr), kSOk);
    EXPECT_EQ(com.property_seen, std::vector<uint8_t>(node.begin(), node.end()));

    KsRef<KsTopology> topology;
    ASSERT_EQ(filter->QueryTopology(topology.Out()), kSOk);
    uint32_t count = 0;
    EXPECT_EQ(topology->NodeCount(&count), kSOk);
    EXPECT_EQ(count, 2u);
    Guid type;
    EXPECT_EQ(topology->NodeType(1, &type), kSOk);
    EXPECT_EQ(type, kNodeTypeDevSpecific);
    EXPECT_FALSE(Succeeded(topology->NodeType(2, &type)));

    std::u16string name;
    EXPECT_EQ(filter->QueryName(&name), kSOk);
    EXPECT_EQ(name, u"Fake Camera");
    std::vector<Guid> pages;
    EXPECT_EQ(filter->QueryPropertyPages(&pages), kSOk);
    EXPECT_EQ(pages, std::vector<Guid>{win32::FromGuid(kPage)});
    EXPECT_EQ(filter->NativeObject(), static_cast<IUnknown*>(static_cast<IBaseFilter*>(&com)));
  }
  EXPECT_EQ(com.refs(), 1u) << "a COM reference was not given back";
  EXPECT_EQ(LiveKsObjects(), live);
}

TEST(Win32KsBackendTest, AFilterWithoutAnInterfaceSaysSo) {
  FakeComFilter com;
  com.has_control = false;
  {
    KsRef<KsFilter> filter;
    com.AddRef();
    win32::WrapComFilter(win32::HoldMta(), &com, filter.Out());
    KsRef<KsControl> control;
    KsRef<KsTopology> topology;
    std::vector<Guid> pages{kCategoryVideoInput};
    EXPECT_EQ(filter->QueryControl(control.Out()), kENoInterface);
    EXPECT_EQ(filter->QueryTopology(topology.Out()), kENoInterface);
    EXPECT_EQ(filter->QueryPropertyPages(&pages), kENoInterface);
    EXPECT_FALSE(control);
    EXPECT_FALSE(topology);
    EXPECT_TRUE(pages.empty());
  }
  EXPECT_EQ(com.refs(), 1u);
}

// The trace layer must not hide the system object, or --trace would lose the property pages.
TEST(Win32KsBackendTest, TheTraceLayerPassesTheSystemObjectOn) {
  class OneFilter final : public KsBackend {
   public:
    explicit OneFilter(FakeComFilter& com) : com_(com) {}
    HResult EnumerateCategory(const Guid&, std::vector<KsMoniker>* devices) override {
      *devices = {{u"Fake Camera", u"path", "key", ""}};
      return kSOk;
    }
    HResult BindFilter(const KsMoniker&, KsFilter** out) override {
      com_.AddRef();
      win32::WrapComFilter(nullptr, &com_, out);
      return kSOk;
    }

   private:
    FakeComFilter& com_;
  };
  FakeComFilter com;
  OneFilter inner(com);
  std::ostringstream lines;
  KsTraceBackend traced(inner, std::make_shared<TraceLog>(lines));
  KsRef<KsFilter> filter;
  ASSERT_EQ(traced.BindFilter({u"Fake Camera", u"path", "key", ""}, filter.Out()), kSOk);
  EXPECT_EQ(filter->NativeObject(), static_cast<IUnknown*>(static_cast<IBaseFilter*>(&com)));
}

TEST(Win32KsBackendTest, ThePropertyFrameRefusesWhatItCannotShow) {
  FakeComFilter without_pages;
  FakeComFilter with_pages;
  with_pages.pages = {kPage};
  KsRef<KsFilter> bare;
  KsRef<KsFilter> paged;
  without_pages.AddRef();
  with_pages.AddRef();
  win32::WrapComFilter(nullptr, &without_pages, bare.Out());
  win32::WrapComFilter(nullptr, &with_pages, paged.Out());
  const std::vector<Guid> pages{win32::FromGuid(kPage)};
  KsPropertyFrame& frame = win32::OlePropertyFrame();

  EXPECT_EQ(frame.Show(nullptr, u"Fake Camera", *bare.get(), {}), kENoInterface);
  // OLE's frame needs a single-threaded apartment; it is not forced on a multithreaded thread.
  OnThreadIn(COINIT_MULTITHREADED, [&] {
    EXPECT_EQ(frame.Show(nullptr, u"Fake Camera", *paged.get(), pages), RPC_E_CHANGED_MODE);
  });
  // A filter of another backend has no system object to show.
  class PortOnly final : public KsRefCounted<KsFilter> {
    HResult QueryControl(KsControl**) override { return kENoInterface; }
    HResult QueryTopology(KsTopology**) override { return kENoInterface; }
    HResult QueryName(std::u16string*) override { return kENoInterface; }
  };
  KsRef<KsFilter> other;
  *other.Out() = new PortOnly;
  EXPECT_EQ(frame.Show(nullptr, u"Fake Camera", *other.get(), pages), kENoInterface);
}

}  // namespace
}  // namespace port
