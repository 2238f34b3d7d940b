// Retrying remote calls with exponential backoff and jitter, for the future
// remote calls of the model-backed backends.
//
// with_retry(config) returns a wrapper; wrapper(operation) returns a callable
// with the operation's arguments and result that calls it up to
// max_retries + 1 times. A failure is retried only when the exception carries
// an HTTP status code (derives from HttpStatusError) listed in
// retryable_status_codes; any other failure passes on unchanged at once. When
// the last attempt fails (also with a non-retryable error)
// LLMRetryExhaustedError "LLM API call failed after {max_retries} retries" is
// thrown, holding the last error. Between attempts the calling thread sleeps
// min(base_delay * backoff_factor^n + jitter, max_delay) seconds, jitter drawn
// uniformly from [0, 10 % of the exponential part]. Log lines go to the logger
// "ondrava.llm.retry" and never contain anything but the error texts.
// The sleep and the random source can be replaced (tests); the defaults are
// thread-safe, so one wrapper may be used from several threads.
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/exceptions.h"

namespace ondrava {

struct RetryConfig {
  int max_retries = 3;      // retries after the first attempt
  double base_delay = 1.0;  // seconds
  double max_delay = 60.0;  // seconds
  double backoff_factor = 2.0;
  std::vector<int> retryable_status_codes = {429, 500, 502, 503, 504};
};

// An error of a remote call that carries the HTTP status code of the answer.
class HttpStatusError : public ProcessingError {
 public:
  HttpStatusError(int status_code, const std::string& message)
      : ProcessingError(message), status_code_(status_code) {}
  int status_code() const { return status_code_; }

 private:
  int status_code_;
};

class LLMRetryExhaustedError : public ProcessingError {
 public:
  LLMRetryExhaustedError(const std::string& message, std::exception_ptr last_error)
      : ProcessingError(message), last_error_(std::move(last_error)) {}
  // The error of the last attempt (may be null).
  const std::exception_ptr& last_error() const { return last_error_; }

 private:
  std::exception_ptr last_error_;
};

// Sleeps the given number of seconds.
using SleepFunction = std::function<void(double)>;
// A uniformly distributed value in [low, high].
using UniformFunction = std::function<double(double, double)>;

namespace retry_detail {
void sleep_seconds(double seconds);
double uniform(double low, double high);
// Delay before the retry that follows attempt n (counted from 0).
double delay_for(const RetryConfig& config, int attempt, const UniformFunction& uniform);
// Decides what follows a failed attempt: rethrows the error (not retryable),
// throws LLMRetryExhaustedError (last attempt), or logs and sleeps.
void after_failure(const RetryConfig& config, int attempt, std::exception_ptr error,
                   const SleepFunction& sleep, const UniformFunction& uniform);
}  // namespace retry_detail

class RetryWrapper {
 public:
  RetryWrapper(RetryConfig config, SleepFunction sleep, UniformFunction uniform)
      : config_(std::move(config)), sleep_(std::move(sleep)), uniform_(std::move(uniform)) {}

  const RetryConfig& config() const { return config_; }

  template <class Operation>
  auto operator()(Operation operation) const {
    return [config = config_, sleep = sleep_, uniform = uniform_,
            operation = std::move(operation)](auto&&... args) mutable {
      for (int attempt = 0;; ++attempt) {
        try {
          return operation(args...);
        } catch (...) {
          retry_detail::after_failure(config, attempt, std::current_exception(), sleep, uniform);
        }
      }
    };
  }

 private:
  RetryConfig config_;
  SleepFunction sleep_;
  UniformFunction uniform_;
};

// Without a configuration the defaults apply.
RetryWrapper with_retry(std::optional<RetryConfig> config = std::nullopt,
                        SleepFunction sleep = retry_detail::sleep_seconds,
                        UniformFunction uniform = retry_detail::uniform);

}  // namespace ondrava
