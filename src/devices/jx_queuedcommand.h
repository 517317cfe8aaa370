// The base of every command the device, connectivity and extended-API
// queues run: it runs once, through Execute, which reports its result and
// deletes the command. The command families derive from it.
#ifndef JX_QUEUEDCOMMAND_H
#define JX_QUEUEDCOMMAND_H

class Jx_QueuedCommand {
 public:
  Jx_QueuedCommand() = default;
  Jx_QueuedCommand(const Jx_QueuedCommand&) = delete;
  Jx_QueuedCommand& operator=(const Jx_QueuedCommand&) = delete;
  virtual ~Jx_QueuedCommand() {}
  // Runs the operation, delivers its result and deletes the command: the
  // caller never touches it again. `sync` 1: on the requesting thread (a
  // result message is sent), 0: on the queue's worker (it is posted).
  // Always 0.
  virtual int Execute(int sync) = 0;
  virtual int CmdType();
};

#endif  // JX_QUEUEDCOMMAND_H
