// DirectShow and kernel streaming as mingw-w64 declares them, plus IKsTopologyInfo, which its
// headers lack: declared here from the interface's documented layout (vidcap.h of the SDK).
#pragma once

#include <windows.h>
// after windows.h
#include <dshow.h>
#include <ks.h>
#include <ksproxy.h>
#include <olectl.h>

#include "platform/guid.h"

// {720D4AC0-7533-11D0-A5D6-28DB04C10000}
inline constexpr IID kIidKsTopologyInfo = {
    0x720D4AC0, 0x7533, 0x11D0, {0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00}};

// The order of the methods is the order of the vtable slots, which the system's object fixes:
// moving, adding or removing one would send calls to the wrong function. Methods without a caller
// must therefore stay. The struct carries no uuid of its own, so queries pass kIidKsTopologyInfo
// explicitly.
struct IKsTopologyInfo : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_NumCategories(DWORD* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Category(DWORD index, GUID* category) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_NumConnections(DWORD* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ConnectionInfo(DWORD index,
                                                       KSTOPOLOGY_CONNECTION* connection) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_NodeName(DWORD node, WCHAR* name, DWORD buffer_chars,
                                                 DWORD* name_chars) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_NumNodes(DWORD* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_NodeType(DWORD node, GUID* type) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateNodeInstance(DWORD node, REFIID iid, void** object) = 0;
};

namespace port::win32 {

// Copies field by field, so nothing depends on Guid and GUID sharing a layout. Data4 is an array
// and cannot be initialised from another, hence the loop over its 8 bytes.
inline GUID ToGuid(const Guid& guid) {
  GUID out{guid.Data1, guid.Data2, guid.Data3, {}};
  for (size_t i = 0; i < 8; ++i)
    out.Data4[i] = guid.Data4[i];
  return out;
}

// The reverse of ToGuid; a GUID taken through both comes back unchanged.
inline Guid FromGuid(const GUID& guid) {
  Guid out{guid.Data1, guid.Data2, guid.Data3, {}};
  for (size_t i = 0; i < 8; ++i)
    out.Data4[i] = guid.Data4[i];
  return out;
}

}  // namespace port::win32
