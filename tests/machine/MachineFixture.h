// A fresh machine on the heap for each test, made the bus functions' target,
// and a recorder standing in for the audio output and the error box.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "machine/Machine.h"

struct TAudioRecorder : TAudioOutput {
  std::vector<std::vector<uint8_t>> Blocks;
  void QueueBlock(const uint8_t* samples, int count) override {
    Blocks.emplace_back(samples, samples + count);
  }
};

struct TErrorRecorder : TErrorReport {
  std::vector<std::string> Messages;
  void ReportError(const std::string& message) override { Messages.push_back(message); }
};

class MachineTest : public ::testing::Test {
 protected:
  std::unique_ptr<TMachine> Owner = std::make_unique<TMachine>();
  TMachine& M = *Owner;
  TAudioRecorder Audio;

  MachineTest() {
    TMachine::Current = &M;
    M.Audio = &Audio;
  }
  ~MachineTest() override { TMachine::Current = nullptr; }
};
