// Opening one of the app's own files for reading, only when it is a regular file. The check
// and the open are one step on the same descriptor, and the open does not wait: a pipe put in
// the file's place would otherwise hold the main thread in open() until a writer comes, and a
// device could be read for ever.
#pragma once

class QFile;
class QString;

namespace RegularFile {

// Opens file (not yet open) on path, read-only; false when path is missing, unreadable, or
// anything but a regular file (a directory, a pipe, a socket, a device).
bool openForReading(QFile &file, const QString &path);

} // namespace RegularFile
