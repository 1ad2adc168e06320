#include "platform/msg/HEX.h"

#include <iostream>

HEXAll::HEXAll(const ComMsgMgrInstance& msg) : msg_(msg), text_(msg.getText()), what_(msg.format()) {}

HEXAll::HEXAll(std::string text) : text_(std::move(text)), what_(text_) {}

void HEXAll::print() const { std::cerr << what_ << std::endl; }
