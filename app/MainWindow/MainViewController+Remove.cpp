// Removing media from the library, with their tasks, after the user confirms.
#include "MainWindow/MainViewController.h"
#include "Utilities/ZTAssets.h"
#include "Utilities/ZTUtilities.h"
#include "others/ZTResourceNode.h"
#include "others/ZTVideoTask.h"
#include "others/ZTZentiqDataWrapper.h"

namespace {

// A folder stands for its direct contents, any other node for itself, so callers can treat a mixed
// selection as plain media. A folder holding three clips gives three entries without the folder,
// an empty folder gives none. The static cast relies on the isFolder() test before it.
std::vector<std::shared_ptr<ZTResourceNode>> MediaOf(const std::shared_ptr<ZTResourceNode>& node) {
  if (!node->isFolder()) return {node};
  const auto& inner = std::static_pointer_cast<ZTResourceFolder>(node)->contents();
  return {inner.begin(), inner.end()};
}

}  // namespace

// Walks the tasks of the media behind the nodes and stops at the first one whose status is not
// kZTTaskFinished. Media without tasks count as finished, so the result is true when there is
// nothing to lose.
bool MainViewController::AllTasksFinished(ZTVideoTaskManager* manager,
                                          const std::vector<std::shared_ptr<ZTResourceNode>>& nodes) {
  if (!manager) return true;
  for (const auto& node : nodes) {
    for (const auto& media : MediaOf(node)) {
      for (const auto& task : manager->taskWithResource(media)) {
        if (task->status() != kZTTaskFinished) return false;
      }
    }
  }
  return true;
}

// The list's selection comes first, and the current resource is used when nothing is selected.
// Rows for which the model gives no node are skipped, and an empty result ends here without a
// question.
void MainViewController::removeCurrentSelectedResource() {
  const QModelIndexList selected = resourceManagementCollectionView->selectionModel()->selectedIndexes();
  std::vector<std::shared_ptr<ZTResourceNode>> nodes;
  if (!selected.isEmpty()) {
    for (const QModelIndex& index : selected) {
      if (auto node = resourceModel_->nodeAt(index.row())) nodes.push_back(node);
    }
  } else if (auto node = resourceManagementCollectionCurrentSelectedResource()) {
    nodes.push_back(node);
  }
  if (nodes.empty()) return;
  trashResources(nodes, currentDisplayFolder_, false);
}

void MainViewController::trashCurrentAllItems() {
  if (!currentDisplayFolder_) return;
  // The nodes are copied into a vector of their own, which keeps them alive while the folder is
  // being emptied.
  const auto& contents = currentDisplayFolder_->contents();
  trashResources({contents.begin(), contents.end()}, currentDisplayFolder_, true);
}

void MainViewController::trashResources(const std::vector<std::shared_ptr<ZTResourceNode>>& nodes,
                                        const std::shared_ptr<ZTResourceFolder>& folder, bool clearAll) {
  if (nodes.empty()) return;
  ZTVideoTaskManager* manager = dataWrapper_->taskManager();
  // Worked out before the alert because it picks the wording: with one finished and one stopped
  // task the text warns about deleted tasks, with finished ones alone that second text stays
  // empty.
  const bool finished = AllTasksFinished(manager, nodes);
  const QString message =
      ZTLocalizedString(clearAll ? "Are you sure you want to clear all videos?"
                                 : "Are you sure you want to remove the selected videos?");
  const QString informative =
      !finished ? ZTLocalizedString(clearAll ? "This action will remove all resources and delete all associated "
                                               "tasks. Continue to clear all videos?"
                                             : "This action will remove the selected resources and delete all "
                                               "associated tasks. Continue to remove the selected videos?")
                : QString();
  const int answer = ZTRunAlertButtons(
      message, informative, {ZTLocalizedString("Cancel"), ZTLocalizedString(clearAll ? "Clear All" : "Remove")});
  // Cancel is the first button, so any answer other than the second leaves the library and the
  // tasks untouched.
  if (answer != kZTAlertSecondButtonReturn) return;

  bool removesSelected = false;
  const std::shared_ptr<ZTResourceNode> shown = playerWrapper_ ? playerWrapper_->currentResource() : nullptr;
  for (const auto& node : nodes) {
    for (const auto& media : MediaOf(node)) {
      // Compares pointers, not paths. The result is noted before anything is removed, because the
      // callback below needs it afterwards.
      if (!removesSelected && shown && media == shown) removesSelected = true;
      if (manager) {
        auto tasks = manager->taskWithResource(media);
        if (!tasks.empty()) manager->removeTasks(tasks);
      }
    }
  }
  // Files go after their tasks. Both flags are captured by value, so they still hold if the
  // callback runs once this method has returned.
  dataWrapper_->removeMediaFiles(nodes, folder, [this, removesSelected, clearAll](const auto& removed) {
    if (removesSelected && !clearAll && currentDisplayFolder_ && !currentDisplayFolder_->contents().empty()) {
      // The reload comes before the selection, so index 0 means the first item that is left.
      resourceModel_->reload();
      resourceManagementCollectionSelectItemAtIndex(0);
      auto resource = resourceManagementCollectionCurrentSelectedResource();
      showResource(resource, automaticallyRender(), firstTaskOf(resource));
    }
    removeMediaFinished(removed);
  });
}

void MainViewController::removeMediaFinished(const std::vector<std::shared_ptr<ZTResourceNode>>& removed) {
  bool shownFolderGone = false;
  for (const auto& node : removed) shownFolderGone = shownFolderGone || node == currentDisplayFolder_;
  // When the folder on display was itself removed there is nothing to reload, so the view moves up
  // to the parent.
  if (shownFolderGone) backToParentFolder();
  else resourceModel_->reload();
  if (!resourceManagementCurrentPlayerResouceIndex()) {
    showResource(nullptr, true, nullptr);
  } else {
    auto resource = resourceManagementCollectionCurrentSelectedResource();
    showResource(resource, automaticallyRender(), firstTaskOf(resource));
  }
  setupAddTaskButtonEnabled(resourceManagementCollectionCurrentSelectedIndex().has_value());
  // An emptied folder leaves no clip to show, so the player is reset as well.
  if (playerWrapper_ && currentDisplayFolder_ && currentDisplayFolder_->contents().empty()) playerWrapper_->reset();
  // The preview may show another file now (or none): the information and the panels follow it
  // instead of keeping the removed file's.
  refreshInfosWhenSelectedResourceDidChange();
}
