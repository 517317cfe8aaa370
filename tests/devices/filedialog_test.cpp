// The file dialog service and the upload chooser over a back end that
// answers in place of the desktop, the download's target rules, and the
// dialog command's result record.
#include "devices/jx_filedialog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "device_fixture.h"
#include "devices/jx_filedialogcommand.h"
#include "devices/jx_fileupload.h"
#include "port/jx_port_filedialog.h"

namespace {

// One scripted reply to a dialog. The rows below fill it by position, as in {true, {"/d/a.txt"},
// 1}, so the order of the members matters.
struct Answer {
  bool chosen = true;
  std::vector<std::string> paths;
  int filterIndex = -1;
};

// The requests seen and the answers to give, in order.
std::vector<Jx_PortFileDialogRequest>& Seen() {
  static std::vector<Jx_PortFileDialogRequest> seen;
  return seen;
}
// A separate queue from device_fixture::Answers, which holds the yes and no replies to
// confirmations; here the entries are replies to file dialogs.
std::deque<Answer>& Answers() {
  static std::deque<Answer> answers;
  return answers;
}

// Plays the desktop: it notes the request, then hands out the oldest waiting answer. With no
// answer left it returns true and leaves the result as the caller prepared it. The lists have no
// lock, so a test that queues a command must leave them alone until the result has arrived.
bool Recorder(const Jx_PortFileDialogRequest& request, Jx_PortFileDialogResult* result) {
  Seen().push_back(request);
  if (Answers().empty()) return true;
  const Answer a = Answers().front();
  Answers().pop_front();
  result->chosen = a.chosen;
  result->paths = a.paths;
  result->filterIndex = a.filterIndex;
  return true;
}

struct FileDialogTest : ::testing::Test {
  // Calling Fixture() first matters, because it sets up the private home that this path lies in.
  // The start-folder and download tests expect Documents/data to exist.
  static void SetUpTestSuite() { std::filesystem::create_directories(device_fixture::Fixture().docs + "/data"); }
  void SetUp() override {
    // Both lists are static and outlive a test, so an answer left unused by one test would
    // otherwise be given to the next.
    Seen().clear();
    Answers().clear();
    JxPortSetFileDialogBackEnd(Recorder);
  }
  void TearDown() override { JxPortSetFileDialogBackEnd(nullptr); }
  static std::string Home() { return device_fixture::Fixture().home; }
  static std::string Path(const Jx_ObjectPtrT<Jx_VirtualFile>& file) {
    Jx_XString full;
    file->GetFullPath(full);
    return full.ToUtf8();
  }
};

TEST_F(FileDialogTest, FiltersBecomePairsOfNameAndPatterns) {
  // The text is cut at each | and read two parts at a time, a name and then its patterns, which
  // are cut again at each semicolon. The closing | may be missing, as the fourth row shows, and an
  // empty text gives no filters.
  struct Row {
    const char16_t* filter;
    std::vector<std::pair<std::string, std::vector<std::string>>> expected;
  } rows[] = {
      {u"Text(*.txt)|*.txt|All(*.*)|*.*|", {{"Text(*.txt)", {"*.txt"}}, {"All(*.*)", {"*.*"}}}},
      {u"Web|*.htm;*.html|", {{"Web", {"*.htm", "*.html"}}}},
      {u"Text|*.txt|Dangling", {{"Text", {"*.txt"}}}},  // an odd number of parts: the name alone is dropped
      {u"Text|*.txt", {{"Text", {"*.txt"}}}},
      {u"", {}},
  };
  for (const Row& row : rows) {
    const std::vector<Jx_PortFileFilter> got = Jx_FileDialog::ParseFilter(row.filter);
    // Stops the test on a wrong count, since the loop below indexes the expected list by the size
    // of the other one.
    ASSERT_EQ(got.size(), row.expected.size()) << Jx_XString(row.filter).ToUtf8();
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].name, row.expected[i].first);
      EXPECT_EQ(got[i].patterns, row.expected[i].second);
    }
  }
}

TEST_F(FileDialogTest, SavedNamesGetTheSelectedFiltersExtension) {
  const char16_t* text = u"Text(*.txt)|*.txt|All(*.*)|*.*|";
  // The index counts name and pattern pairs from 0. What follows the * in the first pattern of the
  // pair is added unless the path already ends with it: "a.tar.gz" stays as it is, but "a.gz"
  // lacks ".tar.gz" and becomes "a.gz.tar.gz". Index 0 of "All|Csv" moves on to Csv, while index 1
  // of the first text has no later pair to move to. Index -1 and a path that ends in a separator
  // change nothing.
  struct Row {
    const char16_t* filter;
    int index;
    const char16_t* path;
    const char16_t* expected;
  } rows[] = {
      {text, 0, u"/d/report", u"/d/report.txt"},
      {text, 0, u"/d/report.txt", u"/d/report.txt"},
      {text, 0, u"/d/report.TXT", u"/d/report.TXT.txt"},  // letter case counts
      {text, 1, u"/d/report", u"/d/report"},               // only "every file" is left
      {text, -1, u"/d/report", u"/d/report"},
      {u"All(*.*)|*.*|Csv|*.csv|", 0, u"/d/x", u"/d/x.csv"},  // "every file" gives way to the next
      {u"Web|*.htm;*.html|", 0, u"/d/page", u"/d/page.htm"},
      {u"Web|*.htm;*.html|", 0, u"/d/page.htm", u"/d/page.htm"},
      {u"All|*|", 0, u"/d/x", u"/d/x"},
      {u"Dots|*.tar.gz|", 0, u"/d/a.tar.gz", u"/d/a.tar.gz"},
      {u"Dots|*.tar.gz|", 0, u"/d/a.gz", u"/d/a.gz.tar.gz"},
      {text, 0, u"/d/", u"/d/"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(Jx_FileDialog::CompleteExtension(row.filter, row.index, row.path).ToUtf8(),
              Jx_XString(row.expected).ToUtf8())
        << Jx_XString(row.path).ToUtf8() << " " << row.index;
}

TEST_F(FileDialogTest, AskedSizesAreWidenedClampedAndCentred) {
  // A size below the least for its kind, or one not given, is raised to it: kind 1 with -1 by 200
  // becomes 648 by 356. The screen is the upper limit, so 2000 by 2000 shrinks to 1280 by 1024.
  // The rest is halved to centre the dialog: (1280 - 648) / 2 = 316 and (1024 - 356) / 2 = 334. A
  // width of 0 still counts as asked for; only -1 for both leaves the dialog unplaced.
  struct Row {
    int kind, width, height, screenW, screenH;
    bool placed;
    int x, y, w, h;
  } rows[] = {
      {1, -1, 200, 1280, 1024, true, 316, 334, 648, 356},
      {2, 900, 700, 1280, 1024, true, 190, 162, 900, 700},
      {1, 2000, 2000, 1280, 1024, true, 0, 0, 1280, 1024},
      {4, 0, -1, 1000, 800, true, 315, 231, 369, 338},
      {1, -1, -1, 1280, 1024, false, 0, 0, 0, 0},
  };
  for (const Row& r : rows) {
    int x = 0, y = 0, w = 0, h = 0;
    EXPECT_EQ(Jx_FileDialog::PlaceDialog(r.kind, r.width, r.height, r.screenW, r.screenH, x, y, w, h), r.placed);
    // x to h are checked just for a placed dialog; otherwise the return value is the whole answer.
    if (!r.placed) continue;
    EXPECT_EQ(x, r.x);
    EXPECT_EQ(y, r.y);
    EXPECT_EQ(w, r.w);
    EXPECT_EQ(h, r.h);
  }
}

TEST_F(FileDialogTest, StartFoldersFromDocumentsAliasesOrOnlyWhenTheyExist) {
  const std::string docs = Home() + "/Documents/";
  EXPECT_EQ(Jx_FileDialog::StartFolder(u".\\data").ToUtf8(), docs + "data");
  EXPECT_EQ(Jx_FileDialog::StartFolder(u"./data").ToUtf8(), docs + "data");
  EXPECT_EQ(Jx_FileDialog::StartFolder(Jx_XString::FromUtf8(docs + "data")).ToUtf8(), docs + "data");
  // A folder that does not exist gives the empty text, not its nearest existing parent.
  EXPECT_EQ(Jx_FileDialog::StartFolder(Jx_XString::FromUtf8(docs + "missing")).ToUtf8(), "");
  // The alias stands directly before the name, and the separator between them appears in the
  // result.
  EXPECT_EQ(Jx_FileDialog::StartFolder(u"%MYDOCUMENT%data").ToUtf8(), docs + "data");
  EXPECT_EQ(Jx_FileDialog::StartFolder(u"").ToUtf8(), "");
}

TEST_F(FileDialogTest, EachKindFillsItsPartOfTheResult) {
  Jx_ObjectPtrT<Jx_FileDialog> dialog(new Jx_FileDialog());
  dialog->SetFilter(u"Text(*.txt)|*.txt|All(*.*)|*.*|");
  // The kind decides where the answer ends up: pFile, files or folderPath. The save row takes
  // "/d/new" with filter 0 and therefore comes back as "/d/new.txt".
  struct Row {
    int kind;
    Answer answer;
    int resultKind;
    std::vector<std::string> paths;
    std::string folder;
  } rows[] = {
      {JX_FILE_DLG_OPEN, {true, {"/d/a.txt"}, 1}, 1, {"/d/a.txt"}, ""},
      {JX_FILE_DLG_SAVE, {true, {"/d/new"}, 0}, 2, {"/d/new.txt"}, ""},
      {JX_FILE_DLG_OPENMULTI, {true, {"/x/a", "/x/b", "/x/c"}, 1}, 3, {"/x/a", "/x/b", "/x/c"}, ""},
      {JX_FILE_DLG_FOLDER, {true, {"/x/y"}, -1}, 4, {}, "/x/y"},
      {JX_FILE_DLG_OPEN, {false, {}, 0}, -1, {}, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.kind);
    Answers().push_back(row.answer);
    _FILEDIALOG_RETURN_VALUE result;
    // Open returns 0 for the cancelled row as well. A caller has to look at nKind, which is then
    // -1, to know whether something was chosen.
    EXPECT_EQ(dialog->Open(Jx_XString(), row.kind, Jx_XString(), u"n", result, -1, -1), 0);
    EXPECT_EQ(result.nKind, row.resultKind);
    std::vector<std::string> paths;
    // Both places for files are read into one list, so a path set in the wrong one next to the
    // right one shows up as an extra entry.
    if (result.pFile) paths.push_back(Path(result.pFile));
    for (const auto& f : result.files) paths.push_back(Path(f));
    EXPECT_EQ(paths, row.paths);
    EXPECT_EQ(result.folderPath.ToUtf8(), row.folder);
  }
  // What the desktop was asked: the default title, the pairs, no placing.
  ASSERT_EQ(Seen().size(), 5u);
  // Seen keeps the order of the rows: 0 is the open dialog, 1 the save, 2 the one for several
  // files and 3 the folder.
  EXPECT_EQ(Seen()[0].title, "Select File");
  EXPECT_EQ(Seen()[0].filters.size(), 2u);
  EXPECT_FALSE(Seen()[0].placed);
  EXPECT_EQ(Seen()[1].fileName, "n");
  // The save took filter 0; the several-files dialog left filter 1, which
  // the next opening starts with.
  EXPECT_EQ(Seen()[2].filterIndex, 0);
  EXPECT_EQ(Seen()[3].filterIndex, 1);

  // A kind outside 1 to 4 shows nothing and changes nothing.
  _FILEDIALOG_RETURN_VALUE result;
  dialog->Open(u"t", 0, Jx_XString(), Jx_XString(), result, -1, -1);
  EXPECT_EQ(result.nKind, -1);
  EXPECT_EQ(Seen().size(), 5u);

  // The switch off keeps the typed name exactly; a cancelled several-files
  // dialog still takes back the filter the user ended with.
  dialog->SetDefaultExtension(0);
  Answers().push_back({true, {"/d/new"}, 0});
  // A height alone is enough to have the dialog placed; the openings before this one passed -1 for
  // both sizes and were not.
  dialog->Open(u"t", JX_FILE_DLG_SAVE, Jx_XString(), Jx_XString(), result, -1, 200);
  EXPECT_EQ(Path(result.pFile), "/d/new");
  EXPECT_TRUE(Seen().back().placed);
  EXPECT_EQ(Seen().back().title, "t");
  Answers().push_back({false, {}, 1});
  dialog->Open(u"t", JX_FILE_DLG_OPENMULTI, Jx_XString(), Jx_XString(), result, -1, -1);
  int index = -1;
  dialog->GetFilterIndex(index);
  EXPECT_EQ(index, 1);
}

// Keeps the result records the platform window hands it.
class RecordingDialog : public Jx_FileDialog {
 public:
  // Turns a record into one line of text: the reason, the folder if the record has one, then the
  // full path of each file. Two files from the several-files dialog give "3 /x/a /x/b", and a
  // record of another type gives "?". Only this text is kept, so nothing here refers to the record
  // after the return.
  int OnDeviceResult(Jx_DeveiceAPIEventInfo* base) override {
    auto* record = dynamic_cast<Jx_FileDialogEventInfo*>(base);
    std::string text = record ? std::to_string(record->m_nReason) : "?";
    if (record && record->m_bHasFolderPath) text += " " + record->m_strFolderPath.ToUtf8();
    // When the cast failed, the loop gets an empty list of the same type, so record is not
    // followed while null.
    for (const auto& f : record ? record->m_Files : decltype(record->m_Files)()) {
      Jx_XString full;
      f->GetFullPath(full);
      text += " " + full.ToUtf8();
    }
    results.push_back(text);
    return 0;
  }
  std::vector<std::string> results;
};

TEST_F(FileDialogTest, TheCommandRunsOnTheWorkerAndReportsReasonFolderAndFiles) {
  Jx_ObjectPtrT<RecordingDialog> dialog(new RecordingDialog());
  struct Row {
    int kind;
    Answer answer;
    const char* record;
  } rows[] = {
      {JX_FILE_DLG_OPENMULTI, {true, {"/x/a", "/x/b"}, 0}, "3 /x/a /x/b"},
      {JX_FILE_DLG_OPEN, {true, {"/x/a"}, 0}, "1 /x/a"},
      {JX_FILE_DLG_FOLDER, {true, {"/x"}, -1}, "4 /x"},
      {JX_FILE_DLG_SAVE, {false, {}, 0}, "0"},
      {0, {}, "0"},
  };
  for (const Row& row : rows) {
    // Kind 0 gets an answer too, though it will not use it. Its row has to stay last, or the
    // unused answer would go to the row after it.
    Answers().push_back(row.answer);
    auto* command = new Jx_DCMD_FileDialog_Open(device_fixture::Window(), dialog.Get());
    // The command is filled in completely before the request, because the 0 below queues it and
    // the worker may start on it at once.
    command->m_nKind = row.kind;
    // -1 means that nothing was chosen. The cancelled dialog and kind 0 end with it, and their
    // records carry the reason 0.
    command->m_Result.nKind = -1;
    // The count is taken before the request so that the wait ends on a new result. Results arrive
    // as window messages, which run on this thread while PumpUntil dispatches them.
    const size_t before = dialog->results.size();
    Jx_DeviceServices::RequestDeviceCommand(command, 0);
    device_fixture::PumpUntil([&] { return dialog->results.size() > before; });
    EXPECT_EQ(dialog->results.back(), row.record);
  }
  EXPECT_EQ(Answers().size(), 1u);  // the kind 0 asked nothing
}

TEST_F(FileDialogTest, ChoosingReplacesAnItemsFilesAndCancellingKeepsThem) {
  Jx_ObjectPtrT<Jx_FileUpload> upload(new Jx_FileUpload(u"up"));
  Jx_ObjectPtrT<Jx_FileUploadItem> item(new Jx_FileUploadItem(u"first"));
  upload->Items().push_back(item);
  // Items are found by exact name, letter case included, and the pointer returned is the item
  // itself, not a copy.
  EXPECT_EQ(upload->FindItem(u"first"), item.Get());
  EXPECT_EQ(upload->FindItem(u"First"), nullptr);

  Answers().push_back({true, {"/d/one.txt"}, 0});
  // The 0 after the item asks for a single file, the 1 further down for several. An empty filter
  // text is replaced by one that shows every file.
  EXPECT_EQ(upload->FindClick(item, 0, Jx_XString(), 0), 0);
  ASSERT_EQ(item->m_Files.size(), 1u);
  EXPECT_EQ(Seen().back().kind, JX_FILEDLG_OPEN);
  EXPECT_EQ(Seen().back().title, "FileOpen");
  EXPECT_EQ(Seen().back().filters[0].name, "All(*.*)");

  Answers().push_back({true, {"/d/a.txt", "/d/b.txt"}, 0});
  EXPECT_EQ(upload->FindClick(item, 1, u"Csv|*.csv|", 0), 0);
  // Two files and not three: the choice takes the place of "/d/one.txt" instead of joining it.
  ASSERT_EQ(item->m_Files.size(), 2u);
  EXPECT_EQ(Path(item->m_Files[1]), "/d/b.txt");
  EXPECT_EQ(Seen().back().kind, JX_FILEDLG_OPENMULTI);
  EXPECT_EQ(Seen().back().filters[0].name, "Csv");

  Answers().push_back({false, {}, 0});
  // -1 reports the cancelled dialog, and the item must still hold the two files chosen before it.
  EXPECT_EQ(upload->FindClick(item, 1, Jx_XString(), 0), -1);
  EXPECT_EQ(item->m_Files.size(), 2u);

  // What the user chose may be sent; other paths outside the documents
  // folder may not without a host that allows them.
  EXPECT_TRUE(upload->MayUpload(u"/d/one.txt"));
  // "/d/one.txt" passed just above although the item no longer holds it, so the permission follows
  // what the user has chosen so far, not the present list of files.
  EXPECT_TRUE(upload->MayUpload(u"/d/b.txt"));
  EXPECT_FALSE(upload->MayUpload(u"/etc/passwd"));
  EXPECT_TRUE(upload->MayUpload(Jx_XString::FromUtf8(Home() + "/Documents/data/x.txt")));
  // This text begins with the documents folder, but its ".." leads out again. The path must be
  // resolved before it is compared; a test of the beginning alone would let it through.
  EXPECT_FALSE(upload->MayUpload(Jx_XString::FromUtf8(Home() + "/Documents/../secret.txt")));
}

TEST_F(FileDialogTest, DownloadFiltersFollowTheModeAndTheFileName) {
  // A file name normally decides the filter and sets the index to 0: "data.csv" gives csv and then
  // every file, and "data", without an extension, gives every file even though a filter was
  // passed. Mode "EXPORT" with a filter of its own keeps that filter and its index 2. Without a
  // file name the given filter is used, or every file when it is empty, and the index stays as
  // passed.
  struct Row {
    const char16_t *fileName, *mode, *filter;
    int index;
    const char16_t* expected;
    int expectedIndex;
  } rows[] = {
      {u"data.csv", u"", u"", 3, u"csv(*.csv)|*.csv|All(*.*)|*.*|", 0},
      {u"data.csv", u"EXPORT", u"X|*.x|", 2, u"X|*.x|", 2},
      {u"data.csv", u"export", u"", 2, u"csv(*.csv)|*.csv|All(*.*)|*.*|", 0},
      {u"data", u"", u"X|*.x|", 2, u"All(*.*)|*.*|", 0},
      {u"", u"", u"X|*.x|", 2, u"X|*.x|", 2},
      {u"", u"", u"", 2, u"All(*.*)|*.*|", 2},
  };
  for (const Row& r : rows) {
    Jx_XString filter;
    int index = -1;
    Jx_FileDownload::ChooseFilter(r.fileName, r.mode, r.filter, r.index, filter, index);
    EXPECT_EQ(filter.ToUtf8(), Jx_XString(r.expected).ToUtf8());
    EXPECT_EQ(index, r.expectedIndex);
  }
}

TEST_F(FileDialogTest, GivenTargetsNameOneFileInsideTheGivenPlace) {
  const std::string docs = Home() + "/Documents";
  std::filesystem::create_directories(docs + "/link-target");
  // create_directory_symlink throws when the name is taken, so a link left by an earlier run in
  // the same home is removed first. Removing a missing one is no error.
  std::filesystem::remove(docs + "/via-link");
  std::filesystem::create_directory_symlink(docs + "/link-target", docs + "/via-link");
  // The target may be written loosely: doubled or backward separators, ".." and links are
  // resolved, so "via-link" comes out as "link-target". With an empty name the target itself is
  // the file. The name has to be one plain part; ".." or a separator of either kind in it is
  // refused, even where the result would stay inside the target.
  struct Row {
    std::string target;
    const char16_t* name;
    bool ok;
    std::string expected;
  } rows[] = {
      {docs + "/data", u"a.txt", true, docs + "/data/a.txt"},  // a folder without its trailing separator
      {docs + "//data\\\\", u"a.txt", true, docs + "/data/a.txt"},
      {docs + "/data/b.txt", u"", true, docs + "/data/b.txt"},
      {docs + "/via-link", u"c.txt", true, docs + "/link-target/c.txt"},
      {docs + "/data/../data", u"a.txt", true, docs + "/data/a.txt"},
      {docs + "/data", u"../escape.txt", false, ""},
      {docs + "/data", u"..", false, ""},
      {docs + "/data", u"sub\\x.txt", false, ""},
      {"%MYDOCUMENT%data", u"d.txt", true, docs + "/data/d.txt"},
  };
  for (const Row& r : rows) {
    Jx_XString out;
    EXPECT_EQ(Jx_FileDownload::TargetFile(Jx_XString::FromUtf8(r.target), r.name, out), r.ok) << r.target;
    // For the refused rows this also checks that no half-built path is left in the output.
    EXPECT_EQ(out.ToUtf8(), r.expected);
  }
  // A target that is a folder, or in a folder that takes no files, cannot
  // receive the download.
  EXPECT_EQ(Jx_FileDownload::CheckWritable(Jx_XString::FromUtf8(docs + "/data")), EISDIR);
  // The file need not exist yet; it is enough that its folder can take it. Failures come back as
  // errno values and success as 0.
  EXPECT_EQ(Jx_FileDownload::CheckWritable(Jx_XString::FromUtf8(docs + "/data/new.txt")), 0);
  // A missing folder is reported as ENOENT, so the caller must have the folder in place before the
  // download.
  EXPECT_EQ(Jx_FileDownload::CheckWritable(Jx_XString::FromUtf8(docs + "/missing/new.txt")), ENOENT);
}

}  // namespace
