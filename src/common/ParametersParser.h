// The process's command line as named values: --key=value and --key arguments before a bare
// "--" become pairs, arguments that name existing files are remembered. One parser per process.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace korvel {

class TParameterKeyValue {
 public:
  TParameterKeyValue(std::string key, std::string value)
      : Key(std::move(key)), Value(std::move(value)) {}
  const std::string Key;    // as written after the two dashes
  const std::string Value;  // after the first "=", or empty
};

class TParametersParser {
 public:
  // Always throws: the only instance is the one GetParser builds.
  TParametersParser();
  virtual ~TParametersParser();
  TParametersParser(const TParametersParser&) = delete;
  TParametersParser& operator=(const TParametersParser&) = delete;

  // The process's parser, built and parsed on the first call. Thread-safe; the reference stays
  // valid until the program ends (or a test replaces the parser).
  static TParametersParser& GetParser();

  // Installs a parser over args (arguments 1..n) in place of the process's command line.
  static void ReplaceForTesting(std::vector<std::string> args);
  // Drops the parser; the next GetParser reads the real command line again.
  static void ResetForTesting();

  // true when some argument gave the key (compared without regard to ASCII case).
  bool HasKey(const std::string& key) const;
  // The first pair's value; defaultValue when the key is absent or its value empty.
  std::string GetParamValue(const std::string& key, const std::string& defaultValue) const;
  // 1/true/yes/on/y/t and 0/false/no/off/n/f (trimmed, any case); otherwise defaultValue.
  bool GetParamBoolValue(const std::string& key, bool defaultValue) const;
  // A signed 32-bit decimal value; defaultValue when absent or not a number as a whole.
  int GetParamIntValue(const std::string& key, int defaultValue) const;
  // A number with '.' as decimal separator; defaultValue when absent or not convertible.
  double GetParamFloatValue(const std::string& key, double defaultValue) const;
  // The first existing file argument with that extension ("xml", ".xml", ".XML" alike);
  // empty when none. An empty extension finds the first file without one.
  std::string GetFileNameByExt(const std::string& extension) const;

  // Full path of the running program.
  const std::string& ExeName() const { return FExeName; }
  // The arguments that named existing files (not folders), in argument order.
  const std::vector<std::string>& ExistingFileNames() const { return FExistingFileNames; }
  // Number of raw arguments, the program path not counted.
  int SourceParametersCount() const { return static_cast<int>(FSourceParameters.size()); }

 protected:
  struct TConstruction {};
  // The construction path for GetParser and derived parsers; parsing runs in Initialize.
  explicit TParametersParser(TConstruction);

  // Fills FSourceParameters; the base reads the process's arguments 1..n.
  virtual void ReadSourceParameters();

  std::vector<std::string> FSourceParameters;

 private:
  void Initialize();
  void Parse();
  std::string GetSourceParameter(int index) const;
  const TParameterKeyValue* GetKeyValue(const std::string& key) const;

  std::vector<std::string> FExistingFileNames;
  std::vector<std::unique_ptr<TParameterKeyValue>> FParameterKeyValues;
  std::string FExeName;
};

}  // namespace korvel
