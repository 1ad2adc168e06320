#include "platform/msg/ComMsgMgrInstance.h"

#include "platform/msg/ComMsgCatalog.h"
#include "platform/msg/ComMsgMgr.h"

ComMsgMgrInstance::ComMsgMgrInstance(std::string id, std::vector<std::string> args, std::string category,
                                     unsigned severity, std::string file, int line)
    : id_(std::move(id)),
      args_(std::move(args)),
      category_(std::move(category)),
      severity_(severity),
      file_(std::move(file)),
      line_(line) {}

std::string ComMsgMgrInstance::getNumber() const {
  if (id_.size() < 2 || id_[0] != '@') return {};
  const auto end = id_.find('@', 1);
  return end == std::string::npos ? std::string() : id_.substr(1, end - 1);
}

namespace {
// Fills each "%s" of the template with the next argument, in one pass, so that a
// "%" inside an argument is copied as it stands and never read as a placeholder.
std::string fill(const std::string& tmpl, const std::vector<std::string>& args) {
  std::string out;
  out.reserve(tmpl.size() + 32);
  std::size_t next = 0;
  for (std::size_t i = 0; i < tmpl.size(); ++i) {
    if (tmpl[i] == '%' && i + 1 < tmpl.size() && tmpl[i + 1] == 's') {
      if (next < args.size()) out += args[next];
      ++next;
      ++i;
    } else {
      out += tmpl[i];
    }
  }
  return out;
}
}  // namespace

std::string ComMsgMgrInstance::getText() const {
  const std::string number = getNumber();
  if (number.empty()) return fill(id_, args_);  // a plain text given in place of an identifier
  if (const char* text = ComMsgCatalog::lookup(number)) return fill(text, args_);
  // Unknown number: show the identifier's own placeholders filled, so nothing is lost.
  return fill(id_.substr(number.size() + 2), args_);
}

std::string ComMsgMgrInstance::format() const {
  std::string out = ComMsgMgr::severityName(severity_);
  out += ": ";
  const std::string number = getNumber();
  if (!number.empty()) {
    out += "[" + category_ + " " + number + "] ";
  }
  out += getText();
  return out;
}
