#include "main/screens/filechoice.h"

#include <string>

#include "textui/fieldeditor.h"
#include "textui/filepicker.h"
#include "textui/screen.h"
#include "textui/state.h"

int ChooseFile(const FileList& files, const std::function<Pick(std::string_view name)>& pick) {
  static FileNameList list;  // 100 names: kept off the stack
  int count = 0;
  ListFiles(files.directory, files.wildcard, count, list);
  UiState& u = ui();
  for (;;) {
    NewScreen();
    u.Answer.clear();
    int selected = 0;
    u.LastKey = FilePicker(count, list, u.CurrentBaseName.view(), files.label, selected);
    if (u.LastKey == EXIT_TO_DOS || u.LastKey == GO_BACK) return u.LastKey;
    if (u.LastKey != KEY_ENTER || selected < 0 || selected >= count) continue;
    const std::string name = list.names[static_cast<std::size_t>(selected)].str();
    switch (pick(name)) {
      case Pick::Take:
        u.LastKey = KEY_ENTER;
        return u.LastKey;
      case Pick::Back:
        u.LastKey = GO_BACK;
        return u.LastKey;
      case Pick::Again:
        break;
    }
  }
}
