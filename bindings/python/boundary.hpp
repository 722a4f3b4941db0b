// The function boundary between Python and the native work: the work runs with the
// interpreter lock released, and any C++ exception (an internal fault, never an expected
// error, which travels as a ConvertError value) is caught before the lock is taken back.
// An allocation failure is no fault of the code but a limit of the process, and is
// returned as one (the convert driver names the format itself; this is the fallback).
#pragma once

#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <utility>

#include "core/error.hpp"
#include "python.hpp"
#include "raise.hpp"

namespace lq::py {

// The outcome of work run without the lock: its Result, or the message of a fault.
template <class T>
struct Guarded {
  std::optional<Result<T>> result;  // empty when a fault was caught
  char fault[512] = {};

  // Copied into a fixed buffer: a fault may be an allocation failure itself.
  void set_fault(const char* message) noexcept {
    std::strncpy(fault, message, sizeof fault - 1);
    fault[sizeof fault - 1] = '\0';
  }
};

// Releases the lock, runs `work` (which must touch no Python object) and takes the lock
// back, whatever happens inside.
template <class T, class Work>
Guarded<T> run_released(Work&& work) noexcept {
  Guarded<T> out;
  PyThreadState* saved = PyEval_SaveThread();
  try {
    out.result.emplace(std::forward<Work>(work)());
  } catch (const std::bad_alloc&) {
    // What the work held is released by now, so the error's few bytes can be had.
    try {
      out.result.emplace(ConvertError::limit("memory ran out during the call"));
    } catch (...) {
      out.set_fault("memory ran out during the call");
    }
  } catch (const std::exception& e) {
    out.set_fault(e.what());
  } catch (...) {
    out.set_fault("unknown internal fault");
  }
  PyEval_RestoreThread(saved);
  return out;
}

// With the lock held again: raises the fault or the error, or hands the value to
// `on_success`, which builds the Python result.
template <class T, class OnSuccess>
PyObject* finish(Guarded<T>&& outcome, OnSuccess&& on_success) {
  if (!outcome.result) return raise_internal_fault(outcome.fault);
  Result<T>& result = *outcome.result;
  if (!result.ok()) return raise_convert_error(std::move(result).error());
  return std::forward<OnSuccess>(on_success)(std::move(result).value());
}

// The outermost frame of a module function: a C++ exception that escapes the body while
// the lock is held becomes an internal fault.
template <class Body>
PyObject* guard_entry(Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (const std::exception& e) {
    return raise_internal_fault(e.what());
  } catch (...) {
    return raise_internal_fault("unknown internal fault");
  }
}

}  // namespace lq::py
