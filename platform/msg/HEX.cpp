/*
 * Builds each exception's what() text once, at construction, from a catalogue message or plain
 * text, plus an optional input location.
 */
#include "platform/msg/HEX.h"

#include <iostream>

HEXAll::HEXAll(const ComMsgMgrInstance& msg) : msg_(msg), text_(msg.getText()), what_(msg.format()) {}

// what_ is declared after text_, so it copies the already-moved text.
HEXAll::HEXAll(std::string text) : text_(std::move(text)), what_(text_) {}

// where_ is declared before what_, so it is set by the time what_ formats it.
HEXAll::HEXAll(const ComMsgMgrInstance& msg, ComMsgInputContext where)
    : msg_(msg), text_(msg.getText()), where_(std::move(where)), what_(msg.format() + "\n  " + where_->format()) {}

HEXAll::HEXAll(std::string text, ComMsgInputContext where)
    : text_(std::move(text)), where_(std::move(where)), what_(text_ + "\n  " + where_->format()) {}

void HEXAll::print() const { std::cerr << what_ << std::endl; }
