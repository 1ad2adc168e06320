// The viewer's simulation objects: what a waveform database declares, as the
// viewer's model sees it. A scope is an object; a signal is a data object,
// which also has a bit width and a declared range.
#pragma once

#include <string>
#include <vector>

namespace SimBridge {

// Kind codes of objects; a signal's follows its declared type.
enum KindCode : int {
  KIND_SCOPE = 0,
  KIND_WIRE = 1,       // nets: wire, tri, wand, supply0, ...
  KIND_REG = 2,        // reg, logic, bit
  KIND_INTEGER = 3,    // integer, time and the fixed-size integer types
  KIND_REAL = 4,       // real, realtime, shortreal
  KIND_EVENT = 5,
  KIND_PARAMETER = 6,  // a constant: nothing to watch over time
  KIND_OTHER = 7,
};

class IObject {
public:
  virtual ~IObject() = default;

  virtual int getKindCode() const = 0;
  // The hierarchical name: "/" before every part, "/top/u1/x".
  virtual std::string getName() const = 0;
  // One line that tells the user what the object is: "scope /top/u1", "wire /top/x [7:0]".
  virtual std::string getText() const = 0;
  virtual IObject* getParent() const = 0;
  // What a scope holds directly: its scopes, then its signals, each in declaration order. Nothing for a signal.
  virtual std::vector<IObject*> getChildren() const = 0;
};

class IDataObj : public IObject {
public:
  virtual int getBitWidth() const = 0;
  // The declared range, "[7:0]", or empty.
  virtual std::string getRange() const = 0;
  // The name as a label: only its last part when `shortName`, and followed by
  // the range when `withRange` and there is one.
  virtual std::string getFormattedName(bool shortName, bool withRange) const = 0;
  // getText() without the kind word unless `withKind`, and without the range unless `withRange`.
  virtual std::string getFormattedText(bool withKind, bool withRange) const = 0;
};

}  // namespace SimBridge
