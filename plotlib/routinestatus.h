// RoutineStatus: the plotting module's one status record. barnes, clgen and setmap report
// through it instead of printing; the caller tests code after each call.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/system/boundedtext.h"

constexpr std::uint8_t STATUS_NORMAL = 0;
constexpr std::uint8_t STATUS_WARNING = 1;
constexpr std::uint8_t STATUS_ERROR = 2;

struct RoutineStatusRecord {
  std::uint8_t code = STATUS_NORMAL;
  // 48 rather than 40 characters: barnes's bounds message has 45 and must be shown whole.
  BoundedText<48> message{"normal completion"};
  BoundedText<20> routine;
};

/// This thread's status record (the plotting module's state, see state.h).
RoutineStatusRecord& RoutineStatus();
void SetRoutineStatus(std::uint8_t code, std::string_view message, std::string_view routine);
