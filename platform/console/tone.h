// Tone: the PC speaker. The terminal backend rings the terminal bell; SilentTone counts the
// tones instead (headless runs and tests).
#pragma once

class Tone {
 public:
  virtual ~Tone() = default;
  virtual void Sound(int hertz) = 0;
  virtual void Delay(int milliseconds) = 0;
  virtual void NoSound() = 0;
};

class SilentTone : public Tone {
 public:
  void Sound(int) override { ++tones; }
  void Delay(int) override {}
  void NoSound() override {}
  int tones = 0;
};
