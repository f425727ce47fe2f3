// The pages are rendered in the web view only. The index page's empty shell is the one static
// page file; the dialog pages are rendered by its router.
export const ssr = false;
