#pragma once
// The values that travel through dispatch calls (the automation VARIANT subset that scripts
// use) and the error information a failed call carries back to its client.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/objsrv/HResult.h"

namespace sigvale::platform::objsrv {

// Empty, boolean, integer, double or string (BSTR, UTF-16).
using Variant = std::variant<std::monostate, bool, int64_t, double, std::u16string>;

// The IErrorInfo fields: HRESULT, source, interface identifier (text form), description.
struct ErrorInfo {
  HRESULT hr = E_FAIL;
  std::u16string source;
  std::string iid;
  std::u16string description;
};

// The outcome of one call: a value, or an error (the HRESULT plus what the object reported).
struct CallResult {
  HRESULT hr = S_OK;
  Variant value;
  ErrorInfo error;  // meaningful when hr fails

  static CallResult ok(Variant v) { return CallResult{S_OK, std::move(v), {}}; }
  // A failure with error information; a failure without any leaves only the HRESULT set.
  static CallResult fail(ErrorInfo e) {
    CallResult r;
    r.hr = e.hr;
    r.error = std::move(e);
    return r;
  }
  static CallResult fail(HRESULT hr) {
    CallResult r;
    r.hr = hr;
    r.error.hr = hr;
    return r;
  }
  bool succeeded() const { return objsrv::succeeded(hr); }
};

}  // namespace sigvale::platform::objsrv
