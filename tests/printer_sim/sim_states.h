// The simulated printer's states and the status answers it gives in each.
#pragma once

#include <string>
#include <vector>

namespace printer_sim {

enum class Language { Zpl, Tspl };

// What the simulated printer reports when asked for its status.
enum class SimState {
  Ready,
  PaperOut,
  HeadOpen,
  RibbonOut,
  Paused,
  Jam,
  UnderTemperature,
  OverTemperature,
  Printing,
  CoverOpen,
  OtherError,
  Silent,    // never answers
  Garbage,   // answers something that is not a status answer
  HalfLine,  // answers the first part of an answer and then nothing
};

// The state named by word ("paper-out"...), false when no state has that name.
bool parse_state_name(const std::string& word, SimState& state);

// The bytes the printer answers to one status query in state (empty: silence).
std::string status_answer(Language language, SimState state);

// One step of a script: a state held for a number of queries (0: for good).
struct ScriptStep {
  SimState state = SimState::Ready;
  unsigned queries = 0;
};

// Reads a script: one "STATE [QUERIES]" per line, '#' starts a comment.
// Returns false (and the bad line in error) when a line is not understood.
bool parse_script(const std::string& text, std::vector<ScriptStep>& steps, std::string& error);

// Walks a script query by query; a new script text starts it from the top.
class StateScript {
 public:
  // The state to answer the next query with, from the script text given now.
  SimState next(const std::string& scriptText);

 private:
  std::string text_;
  std::vector<ScriptStep> steps_;
  size_t step_ = 0;
  unsigned answeredInStep_ = 0;
};

}  // namespace printer_sim
