// A message of the suite's catalogue, composed but not yet sent: identifier,
// arguments, category, severity and the source location that raised it.
// It can be sent later through ComMsgMgr::sendMessage or thrown inside a HEX exception.
#pragma once

#include <string>
#include <utility>
#include <vector>

class ComMsgMgrInstance {
public:
  ComMsgMgrInstance() = default;
  ComMsgMgrInstance(std::string id, std::vector<std::string> args, std::string category,
                    unsigned severity, std::string file, int line);

  // Builds an unsent message from the same list that ComMsgMgr::sendMsg::eval takes.
  struct createInstance {
    template <typename... Args>
    static ComMsgMgrInstance eval(int argCount, const char* file, int line, const std::string& category,
                                  unsigned severity, const std::string& id, const Args&... args) {
      return ComMsgMgrInstance(id, collect(argCount, args...), category, severity, file ? file : "", line);
    }
  };

  const std::string& getId() const { return id_; }
  // The catalogue number without the group markers and placeholders: "39-164".
  std::string getNumber() const;
  const std::vector<std::string>& getArgs() const { return args_; }
  const std::string& getCategory() const { return category_; }
  unsigned getSeverity() const { return severity_; }
  const std::string& getFile() const { return file_; }
  int getLine() const { return line_; }

  // The catalogue text with every placeholder filled; arguments are inserted verbatim.
  std::string getText() const;
  // The line shown to the user: "ERROR: [dsp 39-164] <text>".
  std::string format() const;

  template <typename... Args>
  static std::vector<std::string> collect(int argCount, const Args&... args) {
    std::vector<std::string> out{std::string(args)...};
    // The declared count wins: a shorter list is padded, extra arguments are dropped.
    out.resize(argCount < 0 ? 0 : static_cast<std::size_t>(argCount));
    return out;
  }

private:
  std::string id_;
  std::vector<std::string> args_;
  std::string category_;
  unsigned severity_ = 0;
  std::string file_;
  int line_ = 0;
};
