// The suite's exception family. Every failure that ends an operation is one of
// these; all derive from std::exception, so one standard handler catches them all.
#pragma once

#include <exception>
#include <optional>
#include <string>

#include "platform/msg/ComMsgInputContext.h"
#include "platform/msg/ComMsgMgrInstance.h"

class HEXAll : public std::exception {
public:
  explicit HEXAll(const ComMsgMgrInstance& msg);
  explicit HEXAll(std::string text);
  // With the place in an input file that the error concerns: what() gives the message
  // on its first line and the place on the next.
  HEXAll(const ComMsgMgrInstance& msg, ComMsgInputContext where);
  HEXAll(std::string text, ComMsgInputContext where);
  ~HEXAll() override = default;

  const char* what() const noexcept override { return what_.c_str(); }
  // Writes the exception's text to standard error.
  virtual void print() const;

  // The catalogue message the exception was built from, when there is one.
  const std::optional<ComMsgMgrInstance>& getMessage() const { return msg_; }
  // The bare text (the filled-in catalogue text, or the plain text given).
  const std::string& getText() const { return text_; }
  // The place in an input file the error concerns, when it has one.
  const std::optional<ComMsgInputContext>& getContext() const { return where_; }

private:
  std::optional<ComMsgMgrInstance> msg_;
  std::string text_;
  std::optional<ComMsgInputContext> where_;
  std::string what_;
};

class HEXError : public HEXAll {
public:
  using HEXAll::HEXAll;
};

class HEXUserException : public HEXError {
public:
  using HEXError::HEXError;
};

class HEXAlgException : public HEXError {
public:
  using HEXError::HEXError;
};

class HEXDataException : public HEXError {
public:
  using HEXError::HEXError;
};

class HEXUserInterrupt : public HEXError {
public:
  using HEXError::HEXError;
};
