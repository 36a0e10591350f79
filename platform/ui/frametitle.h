#pragma once
// Frame captions that end in a full-width letter ("マイフェア ＩＤ"): the
// widget style sizes a group box's title by the ink of its glyphs, and the
// wide side bearings of full-width letters get the last one cut off. A frame
// given this treatment sizes its title by the text's advance instead.
class QGroupBox;

namespace zq::ui {

void fitFrameTitle(QGroupBox *frame);

} // namespace zq::ui
