#pragma once
// Title colours and patterns taken from a "titlecols" plug-in option, as the text effects make
// their colour and texture settings. The option's colour, gradient, angle and colour kind are
// taken (a pattern also takes its picture, which the option reader has already made a path
// inside the plug-in folder); its expand, offsets and main flag are the text effect's own, and
// the target's lbl keeps its value. A null option changes nothing.

class PluginOptionsTitleColors;
class TitleColor;
class TitlePattern;

struct CopyColorPriv {
  static void Copy(TitleColor& target, const PluginOptionsTitleColors* option);
};

struct CopyPatternPriv {
  static void Copy(TitlePattern& target, const PluginOptionsTitleColors* option);
};
