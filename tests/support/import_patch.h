// Puts a test's own function in place of one that this program imports from
// a DLL, for the patch's lifetime: the updater's code linked into the test
// reaches the stand-in, which may call the real function through original().
// Windows' own DLLs keep calling the real one. One thread; no nesting of
// patches of the same function.
#pragma once

namespace testfiles {

class ImportPatch {
 public:
  // `dll` as the import table names it, case aside. Throws std::runtime_error
  // when this program does not import `function` from it.
  ImportPatch(const char* dll, const char* function, void* standIn);
  ~ImportPatch();
  ImportPatch(const ImportPatch&) = delete;
  ImportPatch& operator=(const ImportPatch&) = delete;

  template <class Function>
  Function original() const {
    return reinterpret_cast<Function>(original_);
  }

 private:
  void** slot_ = nullptr;
  void* original_ = nullptr;
};

}  // namespace testfiles
