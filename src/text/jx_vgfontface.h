// The font manager's release at exit.
#ifndef JX_VGFONTFACE_H
#define JX_VGFONTFACE_H

class Jx_VGFontFace {
 public:
  Jx_VGFontFace() = delete;

  // Destroys every face the process made. The launcher calls it at exit,
  // after its message loop, before Jx_SkCanvasUtil::FreeRunManager. The
  // shaped runs point at faces, so they are freed first here; the later
  // FreeRunManager then finds the run cache empty.
  // The table of the platform's own faces joins this when the text-layout
  // faces of the text subsystem are built.
  static void FreeFontManager();
};

#endif  // JX_VGFONTFACE_H
