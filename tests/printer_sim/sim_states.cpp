// The simulated printer's states and the status answers it gives in each.
#include "sim_states.h"

#include <cstdint>
#include <cstdio>
#include <sstream>

namespace printer_sim {
namespace {

struct StateName {
  const char* word;
  SimState state;
};

const StateName kStateNames[] = {
    {"ready", SimState::Ready},
    {"paper-out", SimState::PaperOut},
    {"head-open", SimState::HeadOpen},
    {"ribbon-out", SimState::RibbonOut},
    {"paused", SimState::Paused},
    {"jam", SimState::Jam},
    {"under-temperature", SimState::UnderTemperature},
    {"over-temperature", SimState::OverTemperature},
    {"printing", SimState::Printing},
    {"cover-open", SimState::CoverOpen},
    {"other-error", SimState::OtherError},
    {"silent", SimState::Silent},
    {"garbage", SimState::Garbage},
    {"half-line", SimState::HalfLine},
};

// One ~HS line: STX, the fields, ETX, CR LF.
std::string hs_line(const std::string& fields) { return "\x02" + fields + "\x03\r\n"; }

// The three ~HS lines with the flags of state set. ~HS has no paper-jam flag:
// a jammed ZPL printer reports nothing here, so Jam answers as Ready.
std::string zpl_host_status(SimState state) {
  auto flag = [state](SimState set) { return state == set ? '1' : '0'; };
  // aaa,b,c,dddd,eee,f,g,h,iii,j,k,l: b paper out, c pause, k under temp, l over temp.
  std::string line1 = std::string("030,") + flag(SimState::PaperOut) + "," + flag(SimState::Paused) +
                      ",1218,000,0,0,0,000,0," + flag(SimState::UnderTemperature) + "," +
                      flag(SimState::OverTemperature);
  // mmm,n,o,p,q,r,s,t,uuuuuuuu,v,www: o head up, p ribbon out, q thermal transfer.
  std::string line2 = std::string("001,0,") + flag(SimState::HeadOpen) + "," + flag(SimState::RibbonOut) +
                      ",1,2,6,0,00000000,1,000";
  return hs_line(line1) + hs_line(line2) + hs_line("1234,0");
}

// The one status byte of <ESC>!? for state.
std::string tspl_status_byte(SimState state) {
  uint8_t bits = 0;
  switch (state) {
    case SimState::HeadOpen: bits = 0x01; break;
    case SimState::Jam: bits = 0x02; break;
    case SimState::PaperOut: bits = 0x04; break;
    case SimState::RibbonOut: bits = 0x08; break;
    case SimState::Paused: bits = 0x10; break;
    case SimState::Printing: bits = 0x20; break;
    case SimState::CoverOpen: bits = 0x40; break;
    case SimState::OtherError:
    case SimState::UnderTemperature:
    case SimState::OverTemperature: bits = 0x80; break;
    default: break;
  }
  return std::string(1, char(bits));
}

}  // namespace

bool parse_state_name(const std::string& word, SimState& state) {
  for (const StateName& name : kStateNames) {
    if (word == name.word) {
      state = name.state;
      return true;
    }
  }
  return false;
}

std::string status_answer(Language language, SimState state) {
  if (state == SimState::Silent) return "";
  if (language == Language::Zpl) {
    if (state == SimState::Garbage) return hs_line("HELLO,WORLD") + hs_line("?") + hs_line("");
    if (state == SimState::HalfLine) return hs_line("030,0,0,1218,000,0,0,0,000,0,0,0") + "\x02" "001,0,0,";
    return zpl_host_status(state);
  }
  // A one-byte answer has no half: a TSPL printer cut short says nothing.
  if (state == SimState::Garbage) return "?SYNTAX ERROR\r\n";
  if (state == SimState::HalfLine) return "";
  return tspl_status_byte(state);
}

bool parse_script(const std::string& text, std::vector<ScriptStep>& steps, std::string& error) {
  steps.clear();
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::string word;
    if (!(words >> word)) continue;
    ScriptStep step;
    if (!parse_state_name(word, step.state)) {
      error = "unknown state: " + line;
      return false;
    }
    long queries = 0;
    if (words >> queries) {
      if (queries < 0 || queries > 1000000) {
        error = "bad query count: " + line;
        return false;
      }
      step.queries = unsigned(queries);
    }
    steps.push_back(step);
  }
  if (steps.empty()) steps.push_back(ScriptStep{});
  return true;
}

SimState StateScript::next(const std::string& scriptText) {
  if (scriptText != text_) {
    text_ = scriptText;
    std::string error;
    if (!parse_script(text_, steps_, error)) {
      std::fprintf(stderr, "printer-sim: %s; answering ready\n", error.c_str());
      steps_.assign(1, ScriptStep{});
    }
    step_ = 0;
    answeredInStep_ = 0;
  }
  // An empty script (or the first query with an empty file): ready.
  if (steps_.empty()) steps_.assign(1, ScriptStep{});
  while (steps_[step_].queries != 0 && answeredInStep_ >= steps_[step_].queries && step_ + 1 < steps_.size()) {
    ++step_;
    answeredInStep_ = 0;
  }
  ++answeredInStep_;
  return steps_[step_].state;
}

}  // namespace printer_sim
