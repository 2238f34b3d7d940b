#include "engine/exceptions.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace ondrava {

int error_code_of(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Input:
      return -32001;
    case ErrorKind::Processing:
      return -32002;
    case ErrorKind::Output:
      return -32003;
  }
  return -32002;
}

std::string_view to_string(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Input:
      return "input";
    case ErrorKind::Processing:
      return "processing";
    case ErrorKind::Output:
      return "output";
  }
  return "processing";
}

OndravaError::OndravaError(ErrorKind kind, const std::string& message, std::string detail,
                           std::string user_hint)
    : std::runtime_error(message),
      kind_(kind),
      message_(message),
      detail_(std::move(detail)),
      user_hint_(std::move(user_hint)) {}

OndravaError OndravaError::with_prefix(std::string_view prefix) const {
  return OndravaError(kind_, std::string(prefix) + message_, detail_, user_hint_);
}

namespace {

std::string demangle(const char* name) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                             std::free);
  return status == 0 && out ? std::string(out.get()) : std::string(name);
}

void describe_into(const std::exception& e, std::string& out, int depth) {
  if (!out.empty()) out += "\n";
  out += std::string(static_cast<size_t>(depth) * 2, ' ');
  out += demangle(typeid(e).name());
  out += ": ";
  out += e.what();
  if (const auto* oe = dynamic_cast<const OndravaError*>(&e); oe && !oe->detail().empty()) {
    out += " [" + oe->detail() + "]";
  }
  if (depth > 16) return;
  try {
    std::rethrow_if_nested(e);
  } catch (const std::exception& inner) {
    describe_into(inner, out, depth + 1);
  } catch (...) {
    out += "\n(unknown nested exception)";
  }
}

}  // namespace

std::string describe_exception(const std::exception& e) {
  std::string out;
  describe_into(e, out, 0);
  return out;
}

}  // namespace ondrava
