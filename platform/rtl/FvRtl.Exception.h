#pragma once
// The root of every exception the program raises. Each area derives its own classes
// (EpdfError, EeiXmlError, ...) with FV_DECLARE_EXCEPTION; the message is the system's own
// (German) text. ClassName() names the most derived class for logs and the crash dialog.

#include <QByteArray>
#include <QString>
#include <exception>

class Exception : public std::exception {
public:
  explicit Exception(QString AMessage) : FMessage(std::move(AMessage)), FUtf8(FMessage.toUtf8()) {}
  ~Exception() override = default;

  const QString& Message() const noexcept { return FMessage; }
  const char* what() const noexcept override { return FUtf8.constData(); }
  virtual const char* ClassName() const noexcept { return "Exception"; }

private:
  QString FMessage;
  QByteArray FUtf8;
};

// Declares an exception class derived from BASE with BASE's constructors.
#define FV_DECLARE_EXCEPTION(NAME, BASE)                                   \
  class NAME : public BASE {                                                \
  public:                                                                   \
    using BASE::BASE;                                                       \
    const char* ClassName() const noexcept override { return #NAME; }      \
  }

// Raised on paths that must never be reached: a programming fault, not bad input.
FV_DECLARE_EXCEPTION(EInternalError, Exception);
