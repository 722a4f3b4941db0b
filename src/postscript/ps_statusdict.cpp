// The status dictionary a printer carries for its jobs: the product name and revision,
// the timeouts, paper trays, page sizes and duplex settings that printer-specific prologs
// read or set. Pages here have one fixed size and no tray, so every setting is taken and set
// aside, and every query answers with a printer's usual default. The interpreter's user and
// system parameters are answered the same way: the caches' sizes a prolog reads to size its
// own, and the stack bounds this interpreter keeps.
#include <initializer_list>
#include <string>

#include "postscript/internal.hpp"

namespace lq::postscript {
namespace {

Object procedure(std::initializer_list<Object> items) {
  return Object{ArrayObj{std::make_shared<ArrayBody>(std::vector<Object>(items)), true}};
}

Object pops(int n) {
  auto body = std::make_shared<ArrayBody>();
  for (int i = 0; i < n; ++i) body->push_back(Object{OperatorObj{Op::Pop}});
  return Object{ArrayObj{std::move(body), true}};
}

Object text(std::string value) { return Object{StringObj{std::make_shared<std::string>(std::move(value)), false}}; }

}  // namespace

DictRef make_statusdict() {
  auto dict = std::make_shared<DictBody>();
  auto& e = dict->entries;
  e["product"] = text("lanternquill");
  e["revision"] = Object{1.0};
  e["serialnumber"] = procedure({Object{0.0}});
  e["jobname"] = text("");
  e["printername"] = procedure({text("lanternquill")});
  e["manualfeed"] = Object{false};
  e["manualfeedtimeout"] = Object{0.0};
  e["waittimeout"] = Object{0.0};
  e["jobtimeout"] = procedure({Object{0.0}});
  e["defaulttimeouts"] = procedure({Object{0.0}, Object{0.0}, Object{0.0}});
  e["margins"] = procedure({Object{0.0}, Object{0.0}});
  e["pageparams"] = procedure({Object{612.0}, Object{792.0}, Object{0.0}, Object{0.0}});
  e["papertray"] = procedure({Object{1.0}});
  e["duplexmode"] = procedure({Object{false}});
  e["firstside"] = procedure({Object{true}});
  e["tumble"] = procedure({Object{false}});
  e["resolution"] = procedure({Object{300.0}});
  e["pagecount"] = procedure({Object{0.0}});
  e["pagestackorder"] = procedure({Object{false}});
  e["dostartpage"] = procedure({Object{false}});
  e["byteorder"] = procedure({Object{false}});
  e["buildtime"] = procedure({Object{0.0}});
  e["ramsize"] = procedure({Object{16777216.0}});
  e["processcolors"] = procedure({Object{4.0}});
  e["realformat"] = procedure({text("IEEE")});
  e["checkpassword"] = procedure({Object{OperatorObj{Op::Pop}}, Object{false}});
  e["setpassword"] = procedure({Object{OperatorObj{Op::Pop}}, Object{OperatorObj{Op::Pop}}, Object{false}});
  for (const char* name : {"setjobtimeout", "setwaittimeout", "setpapertray", "setduplexmode", "settumble",
                           "setresolution", "setdostartpage", "setprintername", "setmanualfeed", "setprocesscolors",
                           "setjobname", "setsoftwareiomode", "sethardwareiomode", "setpagestackorder"}) {
    e[name] = pops(1);
  }
  e["setmargins"] = pops(2);
  e["setdefaulttimeouts"] = pops(3);
  e["setsccbatch"] = pops(3);
  e["setsccinteractive"] = pops(3);
  e["setpage"] = pops(3);
  e["setpageparams"] = pops(4);
  e["sccbatch"] = procedure({Object{OperatorObj{Op::Pop}}, Object{9600.0}, Object{0.0}});
  e["sccinteractive"] = procedure({Object{OperatorObj{Op::Pop}}, Object{9600.0}, Object{0.0}});
  e["softwareiomode"] = procedure({Object{0.0}});
  e["hardwareiomode"] = procedure({Object{0.0}});
  // The page size and tray procedures of level 1 printers: the page keeps its own size.
  for (const char* name :
       {"letter", "legal",         "a3",          "a4",         "a5",          "b5",        "note",   "11x17",
        "ledger", "executivepage", "lettersmall", "a4small",    "lettertray",  "legaltray", "a3tray", "a4tray",
        "a5tray", "b5tray",        "11x17tray",   "ledgertray", "envelopetray"}) {
    e[name] = procedure({});
  }
  dict->depth = 2;
  return dict;
}

DictRef make_parameters(bool system) {
  auto dict = std::make_shared<DictBody>();
  auto& e = dict->entries;
  if (system) {
    for (const char* name : {"MaxFontCache", "MaxFormCache", "MaxPatternCache", "MaxScreenStorage", "MaxUPathCache",
                             "MaxDisplayList", "MaxSourceList"}) {
      e[name] = Object{16777216.0};
    }
    for (const char* name : {"CurFontCache", "CurFormCache", "CurPatternCache", "CurScreenStorage", "CurUPathCache",
                             "CurDisplayList", "CurSourceList"}) {
      e[name] = Object{0.0};
    }
    e["BuildTime"] = Object{0.0};
    e["ByteOrder"] = Object{false};
    e["RealFormat"] = text("IEEE");
    return dict;
  }
  for (const char* name : {"MaxFontItem", "MaxFormItem", "MaxPatternItem", "MaxScreenItem", "MaxUPathItem"}) {
    e[name] = Object{1048576.0};
  }
  e["MinFontCompress"] = Object{100000.0};
  e["MaxOpStack"] = Object{double(kMaxOperandDepth)};
  e["MaxDictStack"] = Object{double(kMaxDictDepth)};
  e["MaxExecStack"] = Object{double(kMaxExecDepth)};
  e["MaxLocalVM"] = Object{double(kMaxMemoryBytes)};
  e["VMReclaim"] = Object{0.0};
  e["VMThreshold"] = Object{-1.0};
  e["JobName"] = text("");
  e["AccurateScreens"] = Object{false};
  return dict;
}

}  // namespace lq::postscript
