// The validity of one control of the form state: will-validate, the ten flags (the radio group
// and the compiled pattern included) and the message.
#include "html/binding/FvHtml.FormState.h"

#include "html/binding/FvHtml.FormStateText.h"
#include "platform/regex/FvRegex.h"

namespace {

// A selected option that is disabled does not count as a choice.
bool HasEnabledSelection(const THtmlViewerFormState::TControlState& AControl)
{
  for (const THtmlViewerFormState::TOptionState& o : AControl.Options)
    if (o.Selected && !o.Disabled) return true;
  return false;
}

}  // namespace

const std::vector<THtmlViewerFormState::TControlState*>& THtmlViewerFormState::RadioGroupOf(
    const TControlState& AControl) const
{
  static const std::vector<TControlState*> kNone;
  // The key joins the form's address in hex and the lowered name, so equal names in different
  // forms stay apart. Whatever fills FRadioGroups must build its keys the same way, or the lookup
  // yields the empty group.
  const QString key = QString::number(quintptr(AControl.Form), 16) + u'\1' + FormAsciiLower(AControl.Name);
  const auto it = FRadioGroups.constFind(key);
  return it == FRadioGroups.constEnd() ? kNone : it.value();
}

// Although const, this writes to the control and to FPatternCache, so calls on one state must not
// overlap. The compiled regex is kept until PatternCompiled is cleared, which a change of Pattern
// therefore requires. A pattern that cannot be used counts as matching, so it never makes a
// control invalid.
bool THtmlViewerFormState::PatternMatches(const TControlState& AControl) const
{
  if (!AControl.PatternCompiled) {
    AControl.PatternCompiled = true;
    auto cached = FPatternCache.constFind(AControl.Pattern);
    if (cached == FPatternCache.constEnd()) {
      std::shared_ptr<const TFvRegex> regex;
      try {
        // The pattern alone must compile too: wrapping could balance a stray parenthesis.
        TFvRegex alone(AControl.Pattern);
        // The group makes the anchors hold for every alternative: "a|b" without it would read as
        // ^a|b$ and accept "ax". The pattern "a)(b" shows the case the compile above catches, as
        // it turns valid once wrapped.
        regex = std::make_shared<const TFvRegex>(QStringLiteral("(?s)^(?:") + AControl.Pattern + QStringLiteral(")$"));
      } catch (const EFvRegexError&) {
      }
      // A pattern that failed is stored too, as a null pointer, so other controls with the same
      // text do not compile it again.
      cached = FPatternCache.insert(AControl.Pattern, regex);
    }
    AControl.PatternRegex = cached.value();
    AControl.PatternUsable = AControl.PatternRegex != nullptr;
  }
  if (!AControl.PatternUsable) return true;
  // Repeated queries with an unchanged value reuse the last result, without running the regex.
  if (AControl.PatternChecked && AControl.PatternCheckedValue == AControl.Value) return AControl.PatternCheckedResult;
  bool result;
  try {
    TFvRegexMatch m;
    result = AControl.PatternRegex->Match(AControl.Value, 0, m);
  } catch (const EFvRegexError&) {
    // A limit reached: the pattern counts as one that does not compile, for good.
    AControl.PatternUsable = false;
    // Only this control lets go of the regex; the cache entry stays for others with the same
    // pattern.
    AControl.PatternRegex.reset();
    result = true;
  }
  AControl.PatternChecked = true;
  AControl.PatternCheckedValue = AControl.Value;
  AControl.PatternCheckedResult = result;
  return result;
}

bool THtmlViewerFormState::ControlWillValidate(const TControlState& AControl) const
{
  if (AControl.Disabled) return false;
  switch (AControl.Kind) {
    case hfckHidden:
    case hfckSubmit:
    case hfckReset:
    case hfckButton:
    case hfckImageSubmit: return false;
    default: break;
  }
  return !(AControl.ReadOnly && IsReadOnlyApplicableInputType(AControl.InputType));
}

THtmlViewerFormValidity THtmlViewerFormState::ControlValidity(const TControlState& AControl) const
{
  THtmlViewerFormValidity v;
  // A control that is barred from validation reports no flags at all, not even a custom error.
  if (!ControlWillValidate(AControl)) return v;
  const TControlState& c = AControl;
  if (!c.CustomValidityMessage.isEmpty()) v.Include(hfvCustomError);
  if (c.Kind == hfckRadio) {
    bool required = false, checked = false;
    // Every enabled member reports the same result: one required radio makes the whole group
    // required, and one checked radio satisfies it. Disabled members count for neither.
    for (const TControlState* r : RadioGroupOf(c)) {
      if (r->Disabled) continue;
      required = required || r->Required;
      checked = checked || r->Checked;
    }
    if (required && !checked) v.Include(hfvValueMissing);
  } else if (c.Required && IsRequiredApplicableInputType(c.InputType)) {
    bool missing = false;
    switch (c.Kind) {
      case hfckText:
      case hfckPassword:
      case hfckTextarea: missing = c.Value.isEmpty(); break;
      case hfckCheckbox: missing = !c.Checked; break;
      case hfckFile: missing = c.Files.empty(); break;
      case hfckSelect: {
        missing = !HasEnabledSelection(c);
        // In a single-choice list showing one row, a selected placeholder option still counts as
        // nothing chosen.
        if (!missing && !c.Multiple && c.VisibleOptionCount == 1)
          for (const TOptionState& o : c.Options)
            if (o.Selected && !o.Disabled && o.PlaceholderLabel) missing = true;
        break;
      }
      default: break;
    }
    if (missing) v.Include(hfvValueMissing);
  }
  // An empty value skips the type, pattern and length tests, so an optional field left blank
  // raises none of these flags.
  if (!c.Value.isEmpty()) {
    if ((c.InputType == u"email" && !IsValidEmailValue(c.Value, c.Multiple)) ||
        (c.InputType == u"url" && !IsValidAbsoluteUrl(c.Value)))
      v.Include(hfvTypeMismatch);
    if (c.PatternSpecified && IsTextLikeInputType(c.InputType) && !PatternMatches(c)) v.Include(hfvPatternMismatch);
    // Length is judged only once DirtyValue is set. The size counts UTF-16 units, so a character
    // outside the basic plane counts as two, and a negative limit means none.
    if (c.DirtyValue && IsLengthCheckedInputType(c.InputType)) {
      if (c.MinLength >= 0 && c.Value.size() < c.MinLength) v.Include(hfvTooShort);
      if (c.MaxLength >= 0 && c.Value.size() > c.MaxLength) v.Include(hfvTooLong);
    }
  }
  if (c.BadInput) v.Include(hfvBadInput);
  if (c.InputType == u"color" && !IsValidColorValue(c.Value)) v.Include(hfvBadInput);
  // Range goes in even when empty; the empty text then fails to parse and sets hfvBadInput.
  if (IsNumberLikeInputType(c.InputType) && (!c.Value.isEmpty() || c.InputType == u"range")) {
    double value;
    if (!ParseInputNumber(c.InputType, c.Value, value)) {
      v.Include(hfvBadInput);
    } else {
      double base = 0, bound;
      if (ParseInputNumber(c.InputType, c.MinValue, bound)) {
        if (bound > value) v.Include(hfvRangeUnderflow);
        // Steps count from the minimum: with min 3 and step 2, 5 fits and 6 does not. Without a
        // readable minimum the default value is the base, and failing that zero, or for weeks the
        // Monday of 1970-W01.
        base = bound;
      } else {
        if (c.InputType == u"range" && value < 0) v.Include(hfvRangeUnderflow);
        if (!ParseInputNumber(c.InputType, c.DefaultValue, base)) base = c.InputType == u"week" ? -259200000.0 : 0;
      }
      if (ParseInputNumber(c.InputType, c.MaxValue, bound)) {
        if (value > bound) v.Include(hfvRangeOverflow);
      } else if (c.InputType == u"range" && value > 100) {
        v.Include(hfvRangeOverflow);
      }
      if (HasStepMismatch(c.InputType, c.Step, value, base)) v.Include(hfvStepMismatch);
    }
  }
  return v;
}

QString THtmlViewerFormState::ControlValidationMessage(const TControlState& AControl) const
{
  return ValidationMessageFor(AControl, ControlValidity(AControl));
}

// Picks one message for the first flag that is set, in a fixed order: the custom text goes first,
// then a missing value, then the type and the rest. It works from its arguments alone, so a caller
// that already holds the flags need not compute them again.
QString THtmlViewerFormState::ValidationMessageFor(const TControlState& AControl, THtmlViewerFormValidity v)
{
  if (v.Empty()) return {};
  if (v.Has(hfvCustomError)) return AControl.CustomValidityMessage;
  if (v.Has(hfvValueMissing)) {
    switch (AControl.Kind) {
      case hfckSelect: return QStringLiteral("Please select an item in the list.");
      case hfckFile: return QStringLiteral("Please select a file.");
      case hfckCheckbox:
      case hfckRadio: return QStringLiteral("Please select this option.");
      default: return QStringLiteral("Please fill out this field.");
    }
  }
  if (v.Has(hfvTypeMismatch)) {
    if (AControl.InputType == u"email") return QStringLiteral("Please enter an email address.");
    if (AControl.InputType == u"url") return QStringLiteral("Please enter a URL.");
    return QStringLiteral("Please enter a valid value.");
  }
  if (v.Has(hfvPatternMismatch)) return QStringLiteral("Please match the requested format.");
  if (v.Has(hfvTooLong)) return QStringLiteral("Please shorten this text to %1 characters or less.").arg(AControl.MaxLength);
  if (v.Has(hfvTooShort)) return QStringLiteral("Please lengthen this text to %1 characters or more.").arg(AControl.MinLength);
  if (v.Has(hfvRangeUnderflow)) return QStringLiteral("Value must be greater than or equal to ") + AControl.MinValue + u'.';
  if (v.Has(hfvRangeOverflow)) return QStringLiteral("Value must be less than or equal to ") + AControl.MaxValue + u'.';
  if (v.Has(hfvStepMismatch)) return QStringLiteral("Please enter a valid value.");
  // Only hfvBadInput is left at this point.
  return QStringLiteral("Please enter a number.");
}
