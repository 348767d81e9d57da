/* The smallest Windows binary: only a carrier for a version resource in the
   packaging tests. */
int __stdcall ProbeEntry(void* module, unsigned long reason, void* reserved) {
  (void)module;
  (void)reason;
  (void)reserved;
  return 1;
}
