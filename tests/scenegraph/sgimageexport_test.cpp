// Image exports: the off-screen capture (pixels of nodes away from the
// window origin, whole content, scrolled containers, the node exactly as
// before), files of every type read back by an independent reader
// (Debian's python3 with python3-pil, tiffinfo), data URLs, refused paths, the new image node
// and the design buffer.
#include <gtest/gtest.h>
#include <stdio.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>

#include "common/test_home.h"
#include "recording_window.h"
#include "solid_control.h"
#include "render/jx_imageloadinfolist.h"
#include "render/jx_rawimage.h"
#include "scenegraph/jx_elementhandlemanager.h"
#include "scenegraph/jx_sgcanvasnode.h"
#include "scenegraph/jx_sgcapture.h"
#include "scenegraph/jx_sgcontrolnode.h"
#include "scenegraph/jx_sgimageexport.h"
#include "scenegraph/jx_sgimagenode.h"
#include "scenegraph/jx_sgrecords.h"
#include "sysutil/jx_platformlink.h"
#include "sysutil/jx_systemutil_path.h"

namespace {

// A private HOME before anything reads the folders.
const std::string g_Home = JxTestUseTempHome("drovana-export-", JxTestXdg::kSubfolders);
// Deletes the temporary home when the process ends. The object is defined after g_Home in the same
// file, so it is destroyed first and the path is still valid. The error code form reports a failed
// removal without throwing, since an exception leaving a destructor would end the program.
struct HomeRemover {
  ~HomeRemover() {
    std::error_code ec;
    std::filesystem::remove_all(g_Home, ec);
  }
} g_HomeRemover;

// Colours are 0xAARRGGBB, the same 32-bit value that RawPixel reads from an image, so the two
// compare directly.
constexpr uint32_t kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu, kGreen = 0xFF00FF00u;

// A path that is not empty comes back with a slash at its end, so callers can append a file name
// directly.
std::string Docs() {
  Jx_XString docs;
  Jx_SystemUtil::GetMyDocumentPath(docs);
  std::string path = docs.ToUtf8();
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

// What a command prints, without its last line end.
std::string Output(const std::string& command) {
  std::string out;
  // If the pipe cannot be opened the result is an empty string, and the exit status is not looked
  // at. A failed command therefore shows up as a mismatch in the caller's checks.
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[512];
    while (fgets(buffer, sizeof(buffer), p)) out += buffer;
    pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// Coordinates are not checked, so x and y must lie inside the image. The row offset is computed in
// 64 bits, and the copy avoids reading a 32-bit value through a byte pointer.
uint32_t RawPixel(const Jx_RawImage& image, int x, int y) {
  uint32_t v;
  std::memcpy(&v, image.GetPixels() + int64_t{y} * image.GetStride() + 4 * x, 4);
  return v;
}

// Each test starts with a red box of 100 x 50 at (100, 80) and, inside it, a blue child of 20 x 20
// at (10, 10). The box lies away from the scene's origin, so a capture that forgot to move it
// would show in size or pixels.
class SGImageExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    w.m_Graph.SetSceneSize(800, 600);
    box = Control({100, 80, 200, 130}, kRed, w.m_Graph.GetRootNode());
    box->SetAttachedControlUniqueID(Jx_XString(u"box"));
    child = Control({10, 10, 30, 30}, kBlue, box);
    // File names without a folder end up in the documents folder, which must exist in the fresh
    // home before the first export.
    std::filesystem::create_directories(Docs());
  }
  void TearDown() override {
    w.m_Graph.Destroy();
    // Puts the default link back, so the callback that refuses access in one test does not carry
    // over into the next.
    Jx_SystemUtil::SetPlatformLink(Jx_SysUtilPlatformLink());
  }
  Jx_SGControlNode* Control(Jx_Rect rect, uint32_t colour, Jx_SGNode* parent) {
    return SolidControl(w, rect, colour, parent);
  }
  // The export commands take the element handle as a 32-bit number.
  static int32_t H(Jx_SGNode* node) { return static_cast<int32_t>(node->GetElementHandle()); }

  RecordingWindow w{{0, 0, 800, 600}};
  Jx_SGControlNode* box = nullptr;
  Jx_SGControlNode* child = nullptr;
};

TEST_F(SGImageExportTest, CaptureLeavesTheNodeExactlyAsBefore) {
  auto* scroller = new Jx_SGScrollableContainerNode;
  scroller->SetElementHandle(Jx_ElementHandleManager::CreateHandle(scroller));
  scroller->SetWindow(&w);
  scroller->SetBoundRect({300, 300, 400, 350});
  w.m_Graph.AddNode(box, scroller);
  // The content is 200 high in a view of 50, so there is something to scroll and the whole content
  // differs in size from the node.
  Control({0, 0, 100, 200}, kGreen, scroller);
  scroller->SetScrollOffset(Jx_Point{0, 60});  // scrolled to the middle
  // The two nodes get opposite overflow flags. Whichever value a capture might set while it draws,
  // a missed restore would show on one of them.
  box->m_bOverflow = 0;
  scroller->m_bOverflow = 1;

  // Holds what a capture could disturb by moving a node for a while: its place and size, both
  // parent links, the overflow flag, the scroll offset and its position among its siblings. The
  // index stays -1 for a node without a parent.
  struct State {
    Jx_Rect bound;
    Jx_SGNode* parent;
    int32_t overflow;
    Jx_Point scroll;
    Jx_CSSNodeInfo* cssParent;
    int index;
  };
  auto state = [](Jx_SGNode* n) {
    State s{n->GetBoundRect(), n->GetParent(), n->m_bOverflow, {}, n->GetCssNodeInfo()->parent, -1};
    n->GetScrollOffset(s.scroll);
    if (n->GetParent()) s.index = n->GetParent()->GetChildren()->Find(n);
    return s;
  };
  for (Jx_SGNode* node : {static_cast<Jx_SGNode*>(box), static_cast<Jx_SGNode*>(scroller)}) {
    // Both forms run on both nodes, and each run is compared with a snapshot taken just before it,
    // so a failure points to a single capture.
    for (int whole : {0, 1}) {
      const State before = state(node);
      Jx_RawImage image;
      EXPECT_EQ(JxSGRenderNodeImage(node, whole, -1, image), 1);
      const State after = state(node);
      EXPECT_EQ(after.bound.left, before.bound.left);
      EXPECT_EQ(after.bound.top, before.bound.top);
      EXPECT_EQ(after.bound.right, before.bound.right);
      EXPECT_EQ(after.bound.bottom, before.bound.bottom);
      EXPECT_EQ(after.parent, before.parent);
      EXPECT_EQ(after.overflow, before.overflow);
      EXPECT_EQ(after.scroll.x, before.scroll.x);
      EXPECT_EQ(after.scroll.y, before.scroll.y);
      EXPECT_EQ(after.cssParent, before.cssParent);
      EXPECT_EQ(after.index, before.index);
    }
  }
  // The scrolled container's whole content: its full 200 rows.
  Jx_RawImage image;
  // With the flag set, the height follows the content and not the view of 50, and the scroll
  // offset of 60 takes no rows away.
  ASSERT_EQ(JxSGRenderNodeImage(scroller, 1, -1, image), 1);
  EXPECT_EQ(image.GetHeight(), 200);
  EXPECT_EQ(RawPixel(image, 50, 10), kGreen);
}

TEST_F(SGImageExportTest, NodeAwayFromTheOriginAndOverflowingContent) {
  Jx_RawImage image;
  ASSERT_EQ(JxSGRenderNodeImage(box, 0, -1, image), 1);
  EXPECT_EQ(image.GetWidth(), 100);
  EXPECT_EQ(image.GetHeight(), 50);
  // Image coordinates start at the box's own corner: (2, 2) is bare box, and (15, 15) falls inside
  // the child at {10, 10, 30, 30}.
  EXPECT_EQ(RawPixel(image, 2, 2), kRed);
  EXPECT_EQ(RawPixel(image, 15, 15), kBlue);

  // A child that overflows to the left: the whole content starts there.
  child->SetBoundRect({-30, 10, -10, 30});
  Jx_RawImage whole;
  ASSERT_EQ(JxSGRenderNodeImage(box, 1, -1, whole), 1);
  // The content runs from the child's left edge at -30 to the box's right edge at 100, which makes
  // 130. Image x is node x plus 30, so column 5 is node x -25, inside the child, and column 60 is
  // node x 30, inside the box.
  EXPECT_EQ(whole.GetWidth(), 130);
  EXPECT_EQ(whole.GetHeight(), 50);
  EXPECT_EQ(RawPixel(whole, 5, 15), kBlue);
  EXPECT_EQ(RawPixel(whole, 60, 5), kRed);
  // Without the flag the overflowing child is cut away.
  Jx_RawImage own;
  ASSERT_EQ(JxSGRenderNodeImage(box, 0, -1, own), 1);
  EXPECT_EQ(RawPixel(own, 5, 15), kRed);
}

TEST_F(SGImageExportTest, FilesOfEveryTypeReadBackIndependently) {
  // Type 6 appears twice because the compression also decides the pixel format: with 0 the file
  // stays RGB, with 2 it is CCITT Group 4, which holds one bit a pixel. Type 4 keeps RGBA under
  // both of its compressions.
  const struct {
    int type, compression;
    const char* file;
    const char* pilMode;  // PIL's mode of the decoded file
    const char* prefix;
  } rows[] = {
      {0, 0, "a.bmp", "RGB", "data:image/bmp;base64,"},
      {1, 0, "a.png", "RGBA", "data:image/png;base64,"},
      {2, 0, "a.jpg", "RGB", "data:image/jpeg;base64,"},
      {3, 0, "a.gif", "P", "data:image/gif;base64,"},
      {4, 0, "lzw.tif", "RGBA", "data:image/tiff;base64,"},
      {4, 3, "none.tif", "RGBA", "data:image/tiff;base64,"},
      {5, 0, "mono.bmp", "1", "data:image/bmp;base64,"},
      {6, 0, "rgb.tif", "RGB", "data:image/tiff;base64,"},
      {6, 2, "g4.tif", "1", "data:image/tiff;base64,"},
      {7, 1, "g3.tif", "1", "data:image/tiff;base64,"},
  };
  std::string files;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.file);
    Jx_AString url;
    ASSERT_EQ(Jx_SGCMD_SaveToImageFile::ExecuteCommand(&w, H(box), Jx_XString::FromUtf8(r.file), r.type,
                                                       r.compression, 150, 200, 90, 0, &url),
              0);
    EXPECT_EQ(url.View().substr(0, std::strlen(r.prefix)), r.prefix);
    // The paths go into the shell command without quotes, so the temporary home and the names in
    // the table must contain no blanks.
    files += " " + Docs() + r.file;
  }
  // One reader run for every file: size, mode and the pixel at (2, 2).
  std::istringstream pil(Output(
      "/usr/bin/python3 -c \"import sys\nfrom PIL import Image\nfor f in sys.argv[1:]:\n"
      " i = Image.open(f); p = i.convert('RGB').getpixel((2, 2)); print(i.size[0], i.size[1], i.mode, *p)\"" +
      files));
  // The reader prints one line a file in the order of the arguments, so this loop has to run over
  // the rows in the same order. If the output ends early, width and height cannot read as 100 and
  // the checks fail for that row.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.file);
    int width = 0, height = 0, red = -1, green = -1, blue = -1;
    std::string mode;
    pil >> width >> height >> mode >> red >> green >> blue;
    EXPECT_EQ(width, 100);
    EXPECT_EQ(height, 50);
    EXPECT_EQ(mode, r.pilMode);
    // Red on white; one bit a pixel makes it black; JPEG is near.
    const bool mono = mode == "1";
    EXPECT_NEAR(red, mono ? 0 : 255, 8);
    EXPECT_NEAR(green, 0, 8);
    EXPECT_NEAR(blue, 0, 8);
  }
  // Compression and resolution as tiffinfo reads them.
  const struct {
    const char* file;
    const char* compression;
  } tiffs[] = {{"lzw.tif", "LZW"}, {"none.tif", "None"}, {"g4.tif", "CCITT Group 4"}, {"g3.tif", "CCITT Group 3"}};
  for (const auto& t : tiffs) {
    const std::string info = Output("tiffinfo " + Docs() + t.file + " 2>/dev/null");
    EXPECT_NE(info.find(std::string("Compression Scheme: ") + t.compression), std::string::npos) << info;
    // The two resolutions differ, so an export that swapped the axes would be noticed.
    EXPECT_NE(info.find("Resolution: 150, 200 pixels/inch"), std::string::npos) << info;
  }
}

TEST_F(SGImageExportTest, RefusedPathsAndWrongNodesWriteNothing) {
  // Wrong kinds, unknown handles and empty nodes.
  auto* image = new Jx_SGImageNode;
  image->SetElementHandle(Jx_ElementHandleManager::CreateHandle(image));
  image->SetWindow(&w);
  w.m_Graph.AddNode(box, image);
  // Left and right are both 5, so this control has no width and there is nothing to draw.
  Jx_SGControlNode* empty = Control({5, 5, 5, 40}, kRed, box);
  // The handles stand for a node of the wrong kind, a node without area, zero and a number not
  // handed out here. All four give -1, and no file may appear.
  for (int32_t handle : {H(image), H(empty), 0, 12345})
    EXPECT_EQ(Jx_SGCMD_SaveToImageFile::ExecuteCommand(&w, handle, Jx_XString(u"c.png"), 1, 0, -1, -1, 50, 0, nullptr),
              -1);
  EXPECT_FALSE(std::filesystem::exists(Docs() + "c.png"));

  // A window whose platform object confines the application to its
  // private area: every path outside the documents folder is refused.
  static int s_platform;
  // The pointer serves only as a mark that is not null. It points to a plain int, so nothing may
  // read it as a platform object, and the callback below ignores it. It is set back to null before
  // the window is torn down.
  w.m_pPlatform = reinterpret_cast<Jx_PlatformGlobal*>(&s_platform);
  Jx_SysUtilPlatformLink link;
  link.canAccessNonPrivate = [](Jx_PlatformGlobal*, int) { return 0; };
  Jx_SystemUtil::SetPlatformLink(link);
  std::filesystem::create_directories(g_Home + "/away");
  // The link lies inside the documents folder but leads out of it, so the text of the path alone
  // does not show where a file would land. The other relative name climbs out with dots.
  std::filesystem::create_symlink(g_Home + "/away", Docs() + "link");
  const char16_t* refused[] = {u"../away/a.png", u"link/a.png"};
  for (const char16_t* name : refused) {
    Jx_AString url;
    EXPECT_EQ(Jx_SGCMD_SaveToImageFile::ExecuteCommand(&w, H(box), Jx_XString(name), 1, 0, -1, -1, 50, 0, &url), -1);
    // A refused export must not hand out the image by the other way either, so the data URL stays
    // empty.
    EXPECT_TRUE(url.IsEmpty());
  }
  const std::string absolute = g_Home + "/away/b.png";
  EXPECT_EQ(Jx_SGCMD_SaveToImageFile::ExecuteCommand(&w, H(box), Jx_XString::FromUtf8(absolute.c_str()), 1, 0, -1,
                                                     -1, 50, 0, nullptr),
            -1);
  // Looks at the folder itself and not at single names, so a partly written or differently named
  // file would be noticed too.
  EXPECT_TRUE(std::filesystem::is_empty(g_Home + "/away"));
  w.m_pPlatform = nullptr;

}

TEST_F(SGImageExportTest, CanvasExports) {
  auto make = [this](Jx_SGNode* parent) {
    auto* canvas = new Jx_SGCanvasNode;
    canvas->SetElementHandle(Jx_ElementHandleManager::CreateHandle(canvas));
    canvas->SetWindow(&w);
    canvas->SetBoundRect({300, 200, 340, 230});
    w.m_Graph.AddNode(parent, canvas);
    return canvas;
  };
  // Alone: the canvas's own size on a transparent background.
  Jx_SGCanvasNode* alone = make(w.m_Graph.GetRootNode());
  Jx_AString url;
  ASSERT_EQ(Jx_SGCMD_CanvasSaveToImageFile::ExecuteCommand(&w, H(alone), Jx_XString(u"canvas.png"), 1, 0, -1, -1, 50,
                                                           &url),
            0);
  EXPECT_EQ(url.View().substr(0, 22), "data:image/png;base64,");
  // The canvas is still at its old place under the root after the export.
  EXPECT_EQ(alone->GetBoundRect().left, 300);
  EXPECT_EQ(alone->GetParent(), w.m_Graph.GetRootNode());
  // Inside a control: the control's subtree.
  Jx_SGCanvasNode* inside = make(box);
  // The canvas lies at {300, 200, 340, 230} in the box, outside its area of 100 x 50. The file
  // still measures 100 x 50 and is red at (2, 2), so the control sets the picture and not the
  // canvas.
  ASSERT_EQ(Jx_SGCMD_CanvasSaveToImageFile::ExecuteCommand(&w, H(inside), Jx_XString(u"inside.bmp"), 0, 0, -1, -1,
                                                           50, nullptr),
            0);
  std::istringstream pil(Output("/usr/bin/python3 -c \"import sys\nfrom PIL import Image\nfor f in sys.argv[1:]:\n"
                                " i = Image.open(f); print(i.size[0], i.size[1], i.mode, *i.getpixel((2, 2)))\" " +
                                Docs() + "canvas.png " + Docs() + "inside.bmp"));
  std::string line;
  std::getline(pil, line);
  EXPECT_EQ(line, "40 30 RGBA 0 0 0 0");  // fully transparent
  std::getline(pil, line);
  EXPECT_EQ(line, "100 50 RGB 255 0 0");
  // Another kind is no canvas.
  EXPECT_EQ(Jx_SGCMD_CanvasSaveToImageFile::ExecuteCommand(&w, H(box), Jx_XString(u"x.png"), 1, 0, -1, -1, 50,
                                                           nullptr),
            -1);
}

TEST_F(SGImageExportTest, ImageObjectAndDesignBuffer) {
  Jx_SGControlNode* wide = Control({50, 60, 250, 160}, kGreen, w.m_Graph.GetRootNode());
  wide->SetAttachedControlUniqueID(Jx_XString(u"ctl"));
  auto* target = new Jx_SGImageNode;
  // The command hangs the new node under the graph's holding node, so the test does not delete it.
  // The rectangle starts at the origin and takes only the size of the source: 250 - 50 = 200 and
  // 160 - 60 = 100.
  EXPECT_EQ(Jx_SGCMD_SaveToImageObject::ExecuteCommand(&w, H(wide), target), 0);
  const Jx_Rect b = target->GetBoundRect();
  EXPECT_EQ(b.left, 0);
  EXPECT_EQ(b.top, 0);
  EXPECT_EQ(b.right, 200);
  EXPECT_EQ(b.bottom, 100);
  EXPECT_EQ(target->m_bStretch, 1);
  EXPECT_EQ(target->GetParent(), w.m_Graph.GetHoldingNode());
  ASSERT_TRUE(target->m_pImage);
  const std::string name = target->m_pImage->GetName().ToUtf8();
  // Searching backwards from position 0 is a prefix test. The name carries the control's unique
  // ID, and the text between the brackets is left open.
  EXPECT_EQ(name.rfind("imageObject::ctl[", 0), 0u) << name;
  EXPECT_EQ(name.back(), ']');
  const Jx_ImageLoadInfo* frame = target->m_pImage->GetImageList()->GetImageLoadInfo(0);
  uint32_t px;
  // Reads the pixel in column 10 of the first row, at four bytes a pixel.
  std::memcpy(&px, frame->GetPixels() + 4 * 10, 4);
  EXPECT_EQ(px, kGreen);

  Jx_Buffer png;
  EXPECT_EQ(Jx_Design_SaveToImageBuf::ExecuteCommand(png, &w, H(wide), 1, 0, -1, -1, 50), 0);
  ASSERT_GT(png.GetLength(), 8);
  EXPECT_EQ(std::memcmp(png.GetData(), "\x89PNG", 4), 0);
  Jx_Buffer none;
  // An unknown handle returns 0 here, where the file command returns -1. A caller has to look at
  // the buffer's length to tell whether there is a picture.
  EXPECT_EQ(Jx_Design_SaveToImageBuf::ExecuteCommand(none, &w, 999, 1, 0, -1, -1, 50), 0);
  EXPECT_EQ(none.GetLength(), 0);
}

}  // namespace
