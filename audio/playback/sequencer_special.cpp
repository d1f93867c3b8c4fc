// The S command family (memory S: S00 repeats the last S command of any
// kind) and the MIDI macro interpreter behind Zxx.

#include "sequencer.h"

namespace audio {

// Two passes around NoteHandler: the first switch sets state the row's note must see (waveforms,
// extra ticks, high offset, the SCx/SDx countdowns, row repeat, macro choice), and the second acts
// after the note, so S7x, S8x, S9x and SBx see the voices and pan the note left behind.
void Sequencer::RowSpecial(int ch, const Cell& cell) {
  Channel& c = channels_[ch];
  // A zero parameter keeps memS, so S00 replays the last S command with its old value.
  if (cell.parameter != 0) c.memS = cell.parameter;
  const uint8_t command = c.memS >> 4;
  const uint8_t x = c.memS & 0x0F;
  switch (command) {
    case 0x3:
      if (x <= 3) c.vibratoWaveform = x;
      break;
    case 0x4:
      if (x <= 3) c.tremoloWaveform = x;
      break;
    case 0x5:
      if (x <= 3) {
        c.panbrelloWaveform = x;
        // Only the panbrello restarts its position; vibrato and tremolo keep theirs.
        c.panbrelloPosition = 0;
      }
      break;
    case 0x6:
      tickCounter_ = static_cast<uint16_t>(tickCounter_ + x);  // extra ticks; several channels add up
      break;
    case 0xA:
      c.highOffset = x;
      break;
    case 0xC:
      c.armedOn = true;
      c.counter = static_cast<int8_t>(x);
      break;
    case 0xD:
      // The note waits for the countdown; NH runs from the tick handler.
      c.armedAlways = true;
      c.counter = static_cast<int8_t>(x);
      // Returning skips both NoteHandler and the second switch; TickSpecial runs the stored cell
      // once the countdown reaches zero.
      return;
    case 0xE:
      // Only the first SEx of a row counts: SE3 gives rowRepeat_ 4, and patternDelayActive_ makes
      // later channels' SEx do nothing.
      if (x != 0 && !patternDelayActive_) {
        rowRepeat_ = x + 1u;
        patternDelayActive_ = true;
      }
      break;
    case 0xF:
      c.macro = x;
      break;
    default:
      break;
  }
  NoteHandler(ch, cell);

  switch (command) {
    case 0x7: {
      // Fetched after NoteHandler, so S73 to S7C change the voice this row's note just started.
      Voice* current = CurrentVoice(c);
      if (x <= 2) {
        for (Voice& v : voices_) {
          // S70 to S72 touch only this channel's background voices; a cut stores the fade through
          // FadeOf before switching the voice off.
          if (!v.on || v.owned || v.host != ch) continue;
          if (x == 0) {
            v.cutFade = FadeOf(v);
            v.on = false;
          }
          if (x == 1) v.released = true;  // the sample loop is not re-evaluated
          if (x == 2) v.fading = true;
        }
      } else if (current != nullptr) {
        switch (x) {
          case 3: current->nna = 0; break;
          case 4: current->nna = 1; break;
          case 5: current->nna = 2; break;
          case 6: current->nna = 3; break;
          case 7: current->volumeEnvelope.enabled = false; break;
          case 8: current->volumeEnvelope.enabled = true; break;
          case 9: current->panEnvelope.enabled = false; break;
          case 10: current->panEnvelope.enabled = true; break;
          case 11: current->pitchEnvelope.enabled = false; break;
          case 12: current->pitchEnvelope.enabled = true; break;
          default: break;
        }
      }
      break;
    }
    case 0x8:
      // Maps 0..15 onto 0..64: x 0 gives 0, x 8 gives (136 + 2) >> 2 = 34, x 15 gives 64.
      SetPan(c, (17 * x + 2) >> 2);
      break;
    case 0x9:
      if (x == 1) SetPan(c, kPanSurround);  // S90 does not leave surround
      break;
    case 0xB:
      if (x == 0) {
        c.loopRow = static_cast<uint8_t>(currentRow_);
        break;
      }
      // The first SBx loads the count and jumps. Each later pass decrements it. At zero there is
      // no jump, and loopRow moves past this row. So SB2 jumps twice and continues on the third
      // pass.
      if (c.loopCount == 0) {
        c.loopCount = x;
      } else if (--c.loopCount == 0) {
        c.loopRow = static_cast<uint8_t>(currentRow_ + 1);
        break;
      }
      processRow_ = static_cast<uint16_t>(c.loopRow - 1);
      patternLoopJumped_ = true;
      break;
    default:
      break;
  }
}

void Sequencer::TickSpecial(int ch) {
  Channel& c = channels_[ch];
  const uint8_t command = c.memS >> 4;
  if (command == 0xC) {
    c.counter = static_cast<int8_t>(c.counter - 1);
    // The decrement comes before the test, so SC0 and SC1 both act on the first tick this runs.
    if (c.counter <= 0) {
      ChannelOff(c);
      c.armedOn = false;
    }
  } else if (command == 0xD) {
    c.counter = static_cast<int8_t>(c.counter - 1);
    if (c.counter <= 0) {
      c.armedAlways = false;
      NoteHandler(ch, c.cell);
      c.processed = true;
      // A note delayed onto a disabled channel starts muted.
      if (c.disabled && c.on) voices_[c.voice].muted = true;
    }
  }
}

namespace {

// Only uppercase hex counts, so lowercase letters stay free for the macro's placeholders.
int HexDigit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

}  // namespace

// Parameters 0x80 and up pick fixed macro param − 0x80; lower ones use the parametric macro the
// channel's SFx chose.
void Sequencer::RunMacro(int ch, uint8_t param) {
  const MidiConfig& config = song_.midiConfig;
  const std::string& text = param >= 0x80 ? config.fixed[param - 0x80]
                                          : config.parametric[channels_[ch].macro & 0x0F];
  RunMacroText(ch, text, param);
}

// Hex digits pair into bytes. A single digit is sent alone when a space, a lowercase letter or the
// end follows. Other characters are skipped without flushing, so "1G2" still sends 0x12. With
// param 0x40, "F0F000z" sends F0 F0 00 40.
void Sequencer::RunMacroText(int ch, const std::string& text, uint8_t param) {
  int pending = -1;
  auto flush = [&] {
    if (pending >= 0) MacroByte(ch, static_cast<uint8_t>(pending));
    pending = -1;
  };
  for (char letter : text) {
    const int digit = HexDigit(letter);
    if (digit >= 0) {
      if (pending < 0) {
        pending = digit;
      } else {
        MacroByte(ch, static_cast<uint8_t>(pending * 16 + digit));
        pending = -1;
      }
      continue;
    }
    if (letter == ' ') {
      flush();
    } else if (letter == 'z') {
      flush();
      MacroByte(ch, param);
    } else if (letter >= 'a' && letter <= 'z') {
      // Note, velocity, pan and the like only matter to outside MIDI devices.
      flush();
    }
  }
  flush();
}

void Sequencer::MacroByte(int ch, uint8_t byte) {
  // The filter part of IT's MIDI interpreter: F0 F0 00 xx sets the cutoff,
  // F0 F0 01 xx the resonance; FA, FC and FF reset every channel.
  Channel& c = channels_[ch];
  // macroState_ outlives each call and each channel, so a sequence split across macros still
  // completes. For example, F0 F0 01 20 sets resonance 0x20.
  switch (macroState_) {
    case 0:
    case 1:
      if (byte == 0xF0) {
        ++macroState_;
      } else if (byte == 0xFA || byte == 0xFC || byte == 0xFF) {
        for (Channel& each : channels_) {
          // The reset bytes give every channel an open filter: cutoff 127, resonance 0.
          each.cutoff = 127;
          each.resonance = 0;
        }
        macroState_ = 0;
      } else {
        macroState_ = 0;
      }
      break;
    case 2:
      if (byte <= 1) {
        macroParameter_ = byte;
        macroState_ = 3;
      } else {
        macroState_ = 0;
      }
      break;
    default:
      // A value above 0x7F is dropped, but it still ends the sequence.
      if (byte <= 0x7F) {
        if (macroParameter_ == 0) {
          c.cutoff = byte;
        } else {
          c.resonance = byte;
        }
      }
      macroState_ = 0;
      break;
  }
}

}  // namespace audio
