/*
 * Walks argv from `at`. TakeOption consumes option words and stops at the first word that is not
 * one, consuming a "--" but not returning it; TakeOptionValue consumes any next word.
 */
#include "cli/options.h"

#include <cstring>

const char* TakeOption(OptionWords* words) {
  if (words->at >= words->argc) return nullptr;
  const char* word = words->argv[words->at];
  if (word[0] != '-' || word[1] == '\0') return nullptr;
  ++words->at;
  return std::strcmp(word, "--") == 0 ? nullptr : word;
}

const char* TakeOptionValue(OptionWords* words) {
  if (words->at >= words->argc) return nullptr;
  return words->argv[words->at++];
}
