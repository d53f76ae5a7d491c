// The wire trace of kernel-streaming requests: a layer around whichever KS backend is installed
// that writes one line per property request, e.g.
//
//   0 xu 5a215226 set 1a node=2 e0 3f 02 00 ... ok     a request to a topology node
//   0 xu 5a215226 get 1a node=2 -> 34 12 ... ok
//   0 xu aab8f252 support node=1 ok                    the set-support query of a node
//   0 ks 85548efb get 1006 00 00 ... -> 34 12 ... ok   a filter's property set, from offset 24
//
// A failure ends in hr=0x and the HRESULT. Devices are numbered in the order they first answer
// a request after an enumeration, which is the order the library keeps them in; a line of a
// device that has not answered yet carries the number it would get.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/ks.h"
#include "platform/trace_log.h"

namespace port {

// One line without its newline.
std::string FormatKsTrace(int device, std::span<const uint8_t> property,
                          std::span<const uint8_t> data, HResult hr);

class KsTraceBackend final : public KsBackend {
 public:
  // inner and log outlive this backend; filters it bound keep the log alive themselves.
  KsTraceBackend(KsBackend& inner, std::shared_ptr<TraceLog> log);
  ~KsTraceBackend() override;

  HResult EnumerateCategory(const Guid& category, std::vector<KsMoniker>* devices) override;
  HResult BindFilter(const KsMoniker& device, KsFilter** out) override;

  struct Shared;

 private:
  KsBackend& inner_;
  std::shared_ptr<Shared> shared_;
};

// Installs a trace layer around the current KS backend for one scope, then puts it back.
class ScopedKsTrace {
 public:
  explicit ScopedKsTrace(std::shared_ptr<TraceLog> log);
  ~ScopedKsTrace();
  ScopedKsTrace(const ScopedKsTrace&) = delete;
  ScopedKsTrace& operator=(const ScopedKsTrace&) = delete;

 private:
  KsBackend& traced_;
  KsTraceBackend layer_;
};

}  // namespace port
